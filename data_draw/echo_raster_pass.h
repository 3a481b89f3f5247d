#pragma once

#include "openGL_primitives/rect_vbo.h"

#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSize>

class QOpenGLExtraFunctions;

namespace data_draw {

class EchoRaster;

// Draws an EchoRaster over the whole viewport (as large as the raster) into the channel texture
// bound now, each pixel's amplitudes mapped to the red and green components exactly as the
// ultrasound shader maps an echo's, by maximum blending. Owns its program and an integer texture
// the raster is uploaded into. Created, used and destroyed with the view's context current.
class EchoRasterPass
{
public:
  // Throws std::runtime_error when a GL object cannot be made; shader errors come from
  // openGL_primitives::ShaderBuilder.
  explicit EchoRasterPass(QOpenGLExtraFunctions& gl);
  ~EchoRasterPass();
  EchoRasterPass(const EchoRasterPass&) = delete;
  EchoRasterPass& operator=(const EchoRasterPass&) = delete;

  // Leaves blending off and no program, vertex array or texture of its own bound.
  void Draw(const EchoRaster& raster);

private:
  QOpenGLExtraFunctions& m_gl;
  QOpenGLShaderProgram m_program;
  QOpenGLVertexArrayObject m_vao;
  openGL_primitives::RectVBO m_quad;
  unsigned m_texture = 0;
  QSize m_size;
  int m_raster = -1;
  int m_ampl = -1;
};

}  // namespace data_draw
