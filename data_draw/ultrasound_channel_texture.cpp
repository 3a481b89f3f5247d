/*
 * Keeps a tile's amplitudes in an off-screen texture and later paints them in colour. bind directs
 * a caller's drawing into the texture through the framebuffer, after check_texture has brought it
 * to the tile's size; draw then samples it with a full-viewport quad and looks each pixel up in
 * the colour map. The same texture is thus first target, then source, so draw belongs after bind
 * has returned.
 */
#include "data_draw/ultrasound_channel_texture.h"

#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"

#include <QOpenGLExtraFunctions>

#include <stdexcept>

namespace data_draw {

namespace {

// Maps quad corners from -1..1 to texture coordinates 0..1: -1 gives 0, 0 gives 0.5.
const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
out vec2 TexCoord;
void main()
{
  gl_Position = vec4(aPos, 0.0, 1.0);
  TexCoord = aPos / 2.0 + 0.5;
}
)";

// The colour map is two-dimensional: red picks the column, green the row. Clamping to 0.9999 keeps
// full amplitude off coordinate 1.0, where a repeating texture would start over at its first
// texel.
const char* kFragment = R"(
in vec2 TexCoord;
uniform sampler2D src_texture;
uniform sampler2D colormap;
out vec4 FragColor;
void main()
{
  vec4 a = clamp(texture(src_texture, TexCoord), 0.0, 1.0 - 0.0001);
  FragColor = texture(colormap, vec2(a.x, a.y));
}
)";

}  // namespace

UltrasoundChannelTexture::UltrasoundChannelTexture(QOpenGLExtraFunctions& gl,
                                                   openGL_primitives::TexturePool* spares)
    : m_gl(gl), m_spares(spares)
{
  openGL_primitives::ShaderBuilder::from_sources(m_program, "DrawDataTexture", kVertex, kFragment)
      .uniform("src_texture", m_src_texture)
      .uniform("colormap", m_colormap);
  m_texture = std::make_shared<openGL_primitives::Texture>(m_gl);
  m_frame_buffer = std::make_unique<openGL_primitives::FrameBuffer>(m_gl);
  if (!m_vao.create())
    throw std::runtime_error("UltrasoundChannelTexture failed m_vao.create");
  QOpenGLVertexArrayObject::Binder vao(&m_vao);
  m_quad.setAttribute(m_program, 0);
}

UltrasoundChannelTexture::~UltrasoundChannelTexture()
{
  // Every tile clears the texture before drawing into it, so a successor may take it as it is.
  if (m_spares)
    m_spares->Give(std::move(m_texture));
}

void UltrasoundChannelTexture::check_texture(const QSize& size)
{
  // An unchanged size keeps both the attachment and the old picture; clearing is left to the
  // caller.
  if (m_texture->resolution() == size)
    return;
  // Detached first because the resize may swap in a spare with another GL name; the name is
  // therefore read again for the attachment below.
  m_frame_buffer->AttachTexture(0, GL_COLOR_ATTACHMENT0);
  m_texture->SetResolution(size, nullptr,
                           m_spares ? m_spares->Take(size, m_texture->format()) : nullptr);
  m_frame_buffer->AttachTexture(m_texture->texture(), GL_COLOR_ATTACHMENT0);
}

void UltrasoundChannelTexture::bind(const QSize& size, unsigned restore,
                                    const std::function<void()>& draw)
{
  // Bound before check_texture, which changes attachments of the bound framebuffer.
  openGL_primitives::FrameBuffer::Binder binder(*m_frame_buffer, restore);
  check_texture(size);
  draw();
}

void UltrasoundChannelTexture::draw(unsigned colormap)
{
  if (!m_texture)
    return;
  openGL_primitives::RenderPassGuard guard(m_gl);
  // Bound before the uniforms are set, since setUniformValue acts on the current program; the
  // samplers take unit numbers, not texture names.
  m_program.bind();
  m_gl.glActiveTexture(GL_TEXTURE0);
  m_gl.glBindTexture(GL_TEXTURE_2D, m_texture->texture());
  m_program.setUniformValue(m_src_texture, 0);
  m_gl.glActiveTexture(GL_TEXTURE1);
  m_gl.glBindTexture(GL_TEXTURE_2D, colormap);
  m_program.setUniformValue(m_colormap, 1);
  m_vao.bind();
  m_gl.glDrawArrays(GL_TRIANGLES, 0, openGL_primitives::RectVBO::vertex_count());
  m_vao.release();
  m_program.release();
}

}  // namespace data_draw
