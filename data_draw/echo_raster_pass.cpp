/*
 * Draws a CPU-built raster of echo amplitudes as a single quad. The constructor makes everything
 * that lasts: the program, a vertex array holding the quad, and an integer texture without storage
 * yet. Each Draw copies the raster's pixels into that texture, then lets the fragment shader turn
 * amplitudes into colours and merges them into the bound target by maximum. Texels are fetched by
 * window position, so the viewport must start at (0, 0) and match the raster's size.
 */
#include "data_draw/echo_raster_pass.h"

#include "data_draw/echo_raster.h"
#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"

#include <QOpenGLExtraFunctions>
#include <QVector2D>

#include <stdexcept>

namespace data_draw {

namespace {

// The amplitude to colour mapping is the ultrasound vertex shader's, written the same way, so
// that an amplitude gives the same component value by either path.
const char* kFragment = R"(
uniform highp isampler2D raster;
uniform vec2 aAmpl;
out vec4 FragColor;
void main()
{
  ivec2 v = texelFetch(raster, ivec2(gl_FragCoord.xy), 0).rg;
  float r = clamp((float(v.x) - aAmpl.x) / (aAmpl.y - aAmpl.x), 0.0, 1.0);
  float g = clamp((float(v.y) - aAmpl.x) / (aAmpl.y - aAmpl.x), 0.0, 1.0);
  FragColor = vec4(r, g, 0.0, 1.0);
}
)";

}  // namespace

EchoRasterPass::EchoRasterPass(QOpenGLExtraFunctions& gl) : m_gl(gl)
{
  openGL_primitives::ShaderBuilder::from_sources(
      m_program, "EchoRaster", openGL_primitives::RectVBO::kPassThroughVertex, kFragment)
      .uniform("raster", m_raster)
      .uniform("aAmpl", m_ampl);
  if (!m_vao.create())
    throw std::runtime_error("EchoRasterPass failed m_vao.create");
  {
    // The vertex array records the quad's attribute while bound, so Draw only has to bind the
    // array.
    QOpenGLVertexArrayObject::Binder vao(&m_vao);
    m_quad.setAttribute(m_program, 0);
  }
  m_gl.glGenTextures(1, &m_texture);
  if (m_texture == 0)
    throw std::runtime_error("EchoRasterPass failed glGenTextures");
  m_gl.glBindTexture(GL_TEXTURE_2D, m_texture);
  // Integer textures are complete only with nearest filtering.
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  m_gl.glBindTexture(GL_TEXTURE_2D, 0);
}

EchoRasterPass::~EchoRasterPass()
{
  m_gl.glDeleteTextures(1, &m_texture);
}

void EchoRasterPass::Draw(const EchoRaster& raster)
{
  openGL_primitives::RenderPassGuard guard(m_gl);
  const QSize size(raster.width(), raster.height());
  m_gl.glActiveTexture(GL_TEXTURE0);
  m_gl.glBindTexture(GL_TEXTURE_2D, m_texture);
  // A row takes 4 bytes per pixel (two int16_t), so it is always a multiple of 4 and needs no
  // padding: width 3 gives 12 bytes.
  m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // m_size starts out invalid, so the first Draw always allocates storage; later ones of equal
  // size overwrite it in place.
  if (size != m_size) {
    m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RG16I, size.width(), size.height(), 0, GL_RG_INTEGER,
                      GL_SHORT, raster.pixels().data());
    m_size = size;
  } else {
    m_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), GL_RG_INTEGER,
                         GL_SHORT, raster.pixels().data());
  }
  m_program.bind();
  m_program.setUniformValue(m_raster, 0);
  // Amplitude 51 gives 51 / 255 = 0.2; EchoRaster::kNone is negative and clamps to 0.
  m_program.setUniformValue(m_ampl, QVector2D(0, 255));
  m_gl.glEnable(GL_BLEND);
  // Under GL_MAX a 0 leaves the target's red and green as they were, so pixels without echoes
  // erase nothing.
  m_gl.glBlendEquation(GL_MAX);
  m_vao.bind();
  m_gl.glDrawArrays(GL_TRIANGLES, 0, openGL_primitives::RectVBO::vertex_count());
  m_vao.release();
  m_gl.glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace data_draw
