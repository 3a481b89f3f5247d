// Amplitudes into the channel texture: backward in red, forward in green; the blend keeps the
// largest per component.
in vec2 res_ampl;
out vec4 FragColor;

void main()
{
  FragColor = vec4(res_ampl.x, res_ampl.y, 0.0, 1.0);
}
