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

private:
  QOpenGLBuffer m_vbo;
};

}  // namespace openGL_primitives
