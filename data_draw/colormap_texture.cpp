/*
 * Renders a square lookup texture by drawing a quad through a shader that blends four corner
 * colours. The constructor builds the program and vertex array once; generate compares the wanted
 * settings with those last rendered, creates the framebuffer object at its first drawing and draws
 * only on a difference. texture hands out that object's attachment, so it gives 0 before the
 * object exists.
 */
#include "data_draw/colormap_texture.h"

#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QVector2D>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace data_draw {

namespace {

const char* kFragment = R"(
uniform vec2 resolution;
uniform float factor;
uniform vec4 colorsBG;
uniform vec4 colorsF;
uniform vec4 colorsB;
uniform vec4 colorsC;
out vec4 FragColor;
void main()
{
  highp float x = (gl_FragCoord.x - 0.5) / (resolution.x - 1.0);
  highp float y = (gl_FragCoord.y - 0.5) / (resolution.y - 1.0);
  x = pow(x, factor);
  y = pow(y, factor);
  vec4 left = mix(colorsBG, colorsB, x);
  vec4 right = mix(colorsF, colorsC, x);
  FragColor = mix(left, right, y);
}
)";

}  // namespace

ColormapTexture::Colors::Colors(const DrawParameters& params)
    : background(params.background), forward(params.signal_forward),
      backward(params.signal_backward), cross(params.signal_cross),
      factor(std::isnan(params.color_factor)
                 ? 1.0
                 : std::clamp(params.color_factor, kMinFactor, kMaxFactor))
{}

bool ColormapTexture::Colors::operator==(const Colors& other) const
{
  // The tolerance is measured against the factor last rendered, since generate leaves m_colors
  // alone when it returns early; small steps therefore add up until they cause a new rendering.
  return background == other.background && forward == other.forward && backward == other.backward &&
         cross == other.cross && std::abs(factor - other.factor) < 0.001;
}

ColormapTexture::ColormapTexture(int n) : m_n(n)
{
  openGL_primitives::ShaderBuilder::from_sources(
      m_program, "ColormapTexture", openGL_primitives::RectVBO::kPassThroughVertex, kFragment)
      .uniform("resolution", m_resolution)
      .uniform("factor", m_factor)
      .uniform("colorsBG", m_colors_bg)
      .uniform("colorsF", m_colors_f)
      .uniform("colorsB", m_colors_b)
      .uniform("colorsC", m_colors_c);
  if (!m_vao.create())
    throw std::runtime_error("ColormapTexture failed m_vao.create");
  // The vertex array must be bound while the attribute is set, because it records that state for
  // the later draw.
  QOpenGLVertexArrayObject::Binder vao(&m_vao);
  m_quad.setAttribute(m_program, 0);
}

ColormapTexture::~ColormapTexture() = default;

void ColormapTexture::generate(QOpenGLExtraFunctions& gl, const DrawParameters& params)
{
  const Colors colors(params);
  if (m_fbo && colors == m_colors)
    return;
  if (!m_fbo) {
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    format.setTextureTarget(GL_TEXTURE_2D);
    format.setInternalTextureFormat(GL_RGBA);
    m_fbo = std::make_unique<QOpenGLFramebufferObject>(m_n, m_n, format);
    if (!m_fbo->isValid())
      throw std::runtime_error("ColormapTexture: invalid framebuffer");
  }
  m_colors = colors;
  ++m_generation;

  openGL_primitives::RenderPassGuard guard(gl);
  m_fbo->bind();
  m_vao.bind();
  m_program.bind();
  // The viewport must match the resolution uniform, or the shader's coordinates would not run from
  // 0 to 1.
  gl.glViewport(0, 0, m_fbo->width(), m_fbo->height());
  gl.glClearColor(1, 0, 1, 1);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  m_program.setUniformValue(m_resolution, QVector2D(m_fbo->width(), m_fbo->height()));
  m_program.setUniformValue(m_factor, static_cast<GLfloat>(m_colors.factor));
  m_program.setUniformValue(m_colors_bg, m_colors.background);
  m_program.setUniformValue(m_colors_f, m_colors.forward);
  m_program.setUniformValue(m_colors_b, m_colors.backward);
  m_program.setUniformValue(m_colors_c, m_colors.cross);
  gl.glDrawArrays(GL_TRIANGLES, 0, openGL_primitives::RectVBO::vertex_count());
  m_program.release();
  m_fbo->release();
  m_vao.release();
}

unsigned ColormapTexture::texture() const
{
  return m_fbo ? m_fbo->texture() : 0;
}

}  // namespace data_draw
