/*
 * Holds a quad from -1 to 1 on both axes as two triangles, uploaded once at construction.
 */
#include "openGL_primitives/rect_vbo.h"

#include <QOpenGLShaderProgram>

#include <stdexcept>

namespace openGL_primitives {

namespace {
const float kQuad[12] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
}

RectVBO::RectVBO() : m_vbo(QOpenGLBuffer::VertexBuffer)
{
  if (!m_vbo.create())
    throw std::runtime_error("RectVBO failed m_vbo.create");
  m_vbo.setUsagePattern(QOpenGLBuffer::StaticDraw);
  m_vbo.bind();
  m_vbo.allocate(kQuad, sizeof(kQuad));
  m_vbo.release();
}

void RectVBO::setAttribute(QOpenGLShaderProgram& program, int location)
{
  m_vbo.bind();
  // The attribute remembers the buffer bound at this call, so releasing it afterwards is harmless.
  // Stride 0 means tightly packed pairs.
  program.setAttributeBuffer(location, GL_FLOAT, 0, 2, 0);
  program.enableAttributeArray(location);
  m_vbo.release();
}

}  // namespace openGL_primitives
