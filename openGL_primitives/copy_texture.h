#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QRect>
#include <QSize>

class QOpenGLExtraFunctions;

namespace openGL_primitives {

// Copies a texture onto a pixel rectangle of the framebuffer bound now, one texel per pixel when
// the rectangle is as large as the texture; no blending. Rectangle rows count upwards from the
// bottom of the viewport, as GL's. Created, used and destroyed with its context current.
class CopyTexture
{
public:
  explicit CopyTexture(QOpenGLExtraFunctions& gl);
  CopyTexture(const CopyTexture&) = delete;
  CopyTexture& operator=(const CopyTexture&) = delete;

  // Sets the viewport to 0, 0, viewport and draws texture over rect (inclusive corners).
  void Draw(const QSize& viewport, unsigned texture, const QRect& rect);

private:
  // Records the vertex layout in the (created) vertex array.
  void bind_attributes();
  QOpenGLExtraFunctions& m_gl;
  QOpenGLShaderProgram m_program;
  QOpenGLVertexArrayObject m_vao;
  QOpenGLBuffer m_vbo;
  int m_src_texture = -1;
};

}  // namespace openGL_primitives
