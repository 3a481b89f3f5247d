// One echo (a sample, or a ground entry as a bar along the coordinate) of one channel, drawn as a
// quad of four corners, instanced once per echo.
layout(location = 0) in ivec2 in_pos;           // coordinate as recorded (mm), ground length
layout(location = 1) in int in_delay;           // microseconds
layout(location = 2) in int in_ampl;
layout(location = 3) in vec2 in_quad_offsets;   // corner, -1 or 1 per axis

uniform vec2 aDelays;      // delay at the band's top edge, at its bottom edge
uniform ivec2 aCoords;     // tile start and length, mm
uniform vec2 aArea;        // band's top and bottom rows
uniform float aPtSize;     // point size, pixels
uniform vec2 aScreenSize;  // tile size, pixels
uniform int aTrend;        // 1 forward (green), -1 backward (red)
uniform vec2 aAmpl;        // amplitude range mapped to 0..1
uniform int aShift;        // channel shift, mm: drawn at pos - shift
uniform vec2 aUnitPtSize;  // smallest half size: millimetres, microseconds

out vec2 res_ampl;

void main()
{
  highp vec2 norm = 1.0 - 2.0 * aArea / aScreenSize.y;
  int c = in_pos.x + (in_quad_offsets.x > 0.0 ? in_pos.y : 0);
  highp float x = float(c - aCoords.x - aShift) / float(aCoords.y) * 2.0 - 1.0;
  highp float t = clamp((float(in_delay) - aDelays.x) / (aDelays.y - aDelays.x), 0.0, 1.0);
  highp float y = mix(norm.x, norm.y, t);
  highp vec2 s = max(0.5 * aPtSize / aScreenSize,
                     vec2(aUnitPtSize.x / float(aCoords.y),
                          abs(aUnitPtSize.y / (aDelays.y - aDelays.x) * (norm.y - norm.x) / 2.0)));
  gl_Position = vec4(vec2(x, y) + in_quad_offsets * s, 0.0, 1.0);
  float a = clamp((float(in_ampl) - aAmpl.x) / (aAmpl.y - aAmpl.x), 0.0, 1.0);
  res_ampl = aTrend < 0 ? vec2(a, 0.0) : vec2(0.0, a);
}
