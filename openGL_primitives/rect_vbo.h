#pragma once

#include <QOpenGLBuffer>

class QOpenGLShaderProgram;

namespace openGL_primitives {

// Two triangles covering clip space, six vertices of two floats, uploaded once.
// Created, used and destroyed with its context current.
class RectVBO
{
public:
  RectVBO();
  RectVBO(const RectVBO&) = delete;
  RectVBO& operator=(const RectVBO&) = delete;

  // Declares the quad as attribute `location` (two floats, tightly packed) of the vertex array
  // object or program bound now, and enables it.
  void setAttribute(QOpenGLShaderProgram& program, int location);
  static int vertex_count() { return 6; }
  // A vertex shader that passes the quad's attribute 0 through to clip space, for passes that
  // work per fragment over the whole target (gl_FragCoord).
  static constexpr const char* kPassThroughVertex = R"(
layout(location = 0) in vec2 aPos;
void main()
{
  gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

private:
  QOpenGLBuffer m_vbo;
};

}  // namespace openGL_primitives
