#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

class QOpenGLExtraFunctions;

namespace openGL_primitives {

class LineHolder;

// Draws every line of a LineHolder in one call into the framebuffer and viewport bound now, with
// alpha blending. Created, used and destroyed with its context current.
class LineDrawer
{
public:
  explicit LineDrawer(QOpenGLExtraFunctions& gl);
  LineDrawer(const LineDrawer&) = delete;
  LineDrawer& operator=(const LineDrawer&) = delete;

  // An empty holder draws and uploads nothing.
  void Draw(const LineHolder& lines);

private:
  QOpenGLExtraFunctions& m_gl;
  QOpenGLShaderProgram m_program;
  QOpenGLVertexArrayObject m_vao;
  QOpenGLBuffer m_vbo;
};

}  // namespace openGL_primitives
