#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "openGL_primitives/frame_buffer.h"

class QOpenGLExtraFunctions;

namespace openGL_primitives {

class Texture;

// Copies a texture onto a pixel rectangle of the framebuffer bound now, one texel per pixel when
// the rectangle is as large as the texture; no blending. Rectangle rows count upwards from the
// bottom of the viewport, as GL's. Created, used and destroyed with its context current.
class CopyTexture
{
public:
  explicit CopyTexture(QOpenGLExtraFunctions& gl);
  CopyTexture(const CopyTexture&) = delete;
  CopyTexture& operator=(const CopyTexture&) = delete;

  // Sets the viewport to 0, 0, viewport and draws texture over rect (inclusive corners), sampled
  // through the texture's own filter.
  void Draw(const QSize& viewport, unsigned texture, const QRect& rect);

  // Copies the whole texture unscaled, texel for pixel, into the framebuffer bound now (the draw
  // framebuffer, `frame` pixels large), its texel row 0 at row at.y() counted from the bottom, as
  // GL's; what falls outside the framebuffer is left out. A framebuffer blit: no sampling, so the
  // pixels are the texels exactly (a sampled copy through a medium-precision coordinate, as an
  // OpenGL ES shader has, mixes neighbours of a texture as wide as a tile), and a texture of the
  // framebuffer's own format (Texture::Format::rgba into an RGBA8 framebuffer) is a plain memory
  // copy in a software renderer. The rectangles are cut to the framebuffer here, before GL sees
  // them: a software renderer copies memory only for a blit that stays inside both buffers and
  // runs a shader over every pixel of one that reaches past them, as a tile at the view's edge
  // does. Takes the scissor test off; the bindings of the read and the draw framebuffer are put
  // back.
  void Blit(const Texture& texture, const QPoint& at, const QSize& frame);

private:
  // Records the vertex layout in the (created) vertex array.
  void bind_attributes();
  QOpenGLExtraFunctions& m_gl;
  QOpenGLShaderProgram m_program;
  QOpenGLVertexArrayObject m_vao;
  QOpenGLBuffer m_vbo;
  int m_src_texture = -1;
  // The read framebuffer a blit attaches its texture to.
  FrameBuffer m_read;
};

}  // namespace openGL_primitives
