/*
 * Uploads the vertices of a LineHolder and draws them as GL_LINES, with the fragment shader
 * cutting the dashes. The constructor records the layout of LineHolder::Point in the vertex array
 * once, so a Draw only replaces the buffer's contents and issues one call. Positions arrive in
 * normalised device coordinates and need no uniform.
 */
#include "openGL_primitives/line_drawer.h"

#include "openGL_primitives/line_holder.h"
#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"

#include <QOpenGLExtraFunctions>

#include <stdexcept>

namespace openGL_primitives {

namespace {

const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in uint aPattern;
out vec4 lineColor;
flat out uint pattern;
void main()
{
  gl_Position = vec4(aPos, 0.0, 1.0);
  lineColor = aColor;
  pattern = aPattern;
}
)";

// The pattern bit is picked by window x + y modulo 16, so dashes are anchored to the window, not
// to the line's start. With mask 0x3333, a pixel whose sum is 18 tests bit 2, which is clear, and
// is discarded.
const char* kFragment = R"(
in vec4 lineColor;
flat in highp uint pattern;
out vec4 FragColor;
void main()
{
  highp int p = int(gl_FragCoord.x + gl_FragCoord.y);
  if (((pattern >> uint(p % 16)) & 1u) == 0u)
    discard;
  FragColor = lineColor;
}
)";

}  // namespace

LineDrawer::LineDrawer(QOpenGLExtraFunctions& gl) : m_gl(gl), m_vbo(QOpenGLBuffer::VertexBuffer)
{
  ShaderBuilder::from_sources(m_program, "LineDrawer", kVertex, kFragment);
  if (!m_vbo.create())
    throw std::runtime_error("DrawAreas failed m_vbo.create");
  m_vbo.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  if (!m_vao.create())
    throw std::runtime_error("DrawAreas failed m_vao.create");
  QOpenGLVertexArrayObject::Binder vao(&m_vao);
  m_vbo.bind();
  const int stride = sizeof(LineHolder::Point);
  m_gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  m_gl.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8));
  m_gl.glVertexAttribIPointer(2, 1, GL_UNSIGNED_INT, stride, reinterpret_cast<void*>(24));
  m_gl.glEnableVertexAttribArray(0);
  m_gl.glEnableVertexAttribArray(1);
  m_gl.glEnableVertexAttribArray(2);
  m_vbo.release();
}

void LineDrawer::Draw(const LineHolder& lines)
{
  if (lines.count() == 0)
    return;
  RenderPassGuard guard(m_gl);
  m_vbo.bind();
  m_vbo.allocate(lines.data(), lines.count() * static_cast<int>(sizeof(LineHolder::Point)));
  m_vbo.release();
  m_program.bind();
  m_vao.bind();
  m_gl.glEnable(GL_BLEND);
  m_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  m_gl.glDrawArrays(GL_LINES, 0, lines.count());
  m_gl.glDisable(GL_BLEND);
  m_vao.release();
  m_program.release();
}

}  // namespace openGL_primitives
