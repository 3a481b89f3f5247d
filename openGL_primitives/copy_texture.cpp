/*
 * Puts a texture on the bound framebuffer in one of two ways: Draw runs a shader over two
 * triangles, while Blit attaches the texture to m_read and has GL copy the pixels. The constructor
 * builds the program and the vertex buffer and tries to create the vertex array; if that fails,
 * Draw tries again and throws when it still cannot. Blit uses neither the program nor the vertex
 * data.
 */
#include "openGL_primitives/copy_texture.h"

#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"
#include "openGL_primitives/texture.h"

#include <QOpenGLExtraFunctions>

#include <stdexcept>

namespace openGL_primitives {

namespace {

// Maps positions from 0..1 to clip space, so 0.25 becomes -0.5. y is not flipped: 0 is the bottom
// edge.
const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 TexCoord;
void main()
{
  gl_Position = vec4(2.0 * aPos.x - 1.0, 2.0 * aPos.y - 1.0, 0.0, 1.0);
  TexCoord = aTexCoords;
}
)";

const char* kFragment = R"(
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D src_texture;
void main()
{
  FragColor = texture(src_texture, TexCoord);
}
)";

}  // namespace

CopyTexture::CopyTexture(QOpenGLExtraFunctions& gl)
    : m_gl(gl), m_vbo(QOpenGLBuffer::VertexBuffer), m_read(gl)
{
  ShaderBuilder::from_sources(m_program, "DrawTexture", kVertex, kFragment)
      .uniform("src_texture", m_src_texture);
  if (!m_vbo.create())
    throw std::runtime_error("CopyTexture failed m_vbo.create");
  m_vbo.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  if (m_vao.create())
    bind_attributes();
}

// Position and texture coordinate, two floats each, interleaved in the buffer.
void CopyTexture::bind_attributes()
{
  QOpenGLVertexArrayObject::Binder vao(&m_vao);
  m_vbo.bind();
  // One vertex is four floats, 16 bytes; the texture coordinate starts after the two position
  // floats, at byte 8.
  m_gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  m_gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
  m_gl.glEnableVertexAttribArray(0);
  m_gl.glEnableVertexAttribArray(1);
  m_vbo.release();
}

void CopyTexture::Draw(const QSize& viewport, unsigned texture, const QRect& rect)
{
  RenderPassGuard guard(m_gl);
  const float w = static_cast<float>(viewport.width());
  const float h = static_cast<float>(viewport.height());
  // Both are divisors below.
  if (w <= 0 || h <= 0)
    return;
  m_program.bind();
  m_gl.glViewport(0, 0, viewport.width(), viewport.height());
  m_gl.glActiveTexture(GL_TEXTURE0);
  m_gl.glBindTexture(GL_TEXTURE_2D, texture);
  m_program.setUniformValue(m_src_texture, 0);

  // QRect's right() and bottom() name the last pixel inside, hence the + 1 for the outer edge:
  // left 10 and width 20 in a viewport 100 wide give 0.1 and 0.3.
  const float x1 = rect.left() / w;
  const float x2 = (rect.right() + 1) / w;
  const float y1 = rect.top() / h;
  const float y2 = (rect.bottom() + 1) / h;
  const float vertices[24] = {x1, y1, 0, 0, x2, y1, 1, 0, x1, y2, 0, 1,
                              x2, y1, 1, 0, x1, y2, 0, 1, x2, y2, 1, 1};
  if (!m_vao.isCreated()) {
    if (!m_vao.create())
      throw std::runtime_error("CopyTexture failed m_vao.create");
    bind_attributes();
  }
  m_vbo.bind();
  // Only the contents change; the vertex array refers to the buffer object, so its layout stays
  // valid.
  m_vbo.allocate(vertices, sizeof(vertices));
  m_vbo.release();
  m_vao.bind();
  m_gl.glDrawArrays(GL_TRIANGLES, 0, 6);
  m_vao.release();
  m_program.release();
}

void CopyTexture::Blit(const Texture& texture, const QPoint& at, const QSize& frame)
{
  const QSize size = texture.resolution();
  // The part of the texture that lands in the framebuffer, in framebuffer pixels.
  const QRect target = QRect(at, size) & QRect(QPoint(0, 0), frame);
  // Leaves before any GL state is touched, so the scissor test stays as it was in this case.
  if (target.isEmpty())
    return;
  // The same cut in texel coordinates: a texture 256 wide at x -10 in a frame 100 wide has target
  // columns 0..99 and source columns 10..109.
  const QRect source = target.translated(-at);
  GLint draw = 0;
  GLint read = 0;
  m_gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  m_gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  // A blit obeys the scissor test; nothing here clips but the framebuffer's own edges.
  m_gl.glDisable(GL_SCISSOR_TEST);
  m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_read.name());
  m_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              texture.texture(), 0);
  // GL takes exclusive end corners, hence the + 1. Both rectangles have the same size, so nothing
  // is scaled.
  m_gl.glBlitFramebuffer(source.left(), source.top(), source.right() + 1, source.bottom() + 1,
                         target.left(), target.top(), target.right() + 1, target.bottom() + 1,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Detached while m_read is still bound, because a texture deleted while attached to an unbound
  // framebuffer keeps its storage.
  m_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  m_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
}

}  // namespace openGL_primitives
