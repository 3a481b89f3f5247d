#pragma once

#include "openGL_primitives/frame_buffer.h"
#include "openGL_primitives/rect_vbo.h"
#include "openGL_primitives/texture.h"
#include "openGL_primitives/texture_pool.h"

#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSize>

#include <functional>
#include <memory>

class QOpenGLExtraFunctions;

namespace data_draw {

// The off-screen amplitude texture of a tile (backward amplitude in red, forward in green) and the
// pass that draws it through the colour map. Resized only when the tile size changes. Created,
// used and destroyed with the view's context current. With `spares`, a resize takes over a spare
// texture of the new size from it and the destructor leaves the texture there (the pool must
// outlive this object).
class UltrasoundChannelTexture
{
public:
  explicit UltrasoundChannelTexture(QOpenGLExtraFunctions& gl,
                                    openGL_primitives::TexturePool* spares = nullptr);
  ~UltrasoundChannelTexture();
  UltrasoundChannelTexture(const UltrasoundChannelTexture&) = delete;
  UltrasoundChannelTexture& operator=(const UltrasoundChannelTexture&) = delete;

  // Runs draw with the channel texture, resized to size, as the render target; then binds restore
  // (0: the context's default framebuffer), also when draw throws. An empty draw throws
  // std::bad_function_call.
  void bind(const QSize& size, unsigned restore, const std::function<void()>& draw);
  // The resize step of bind alone, for a framebuffer that is already bound.
  void check_texture(const QSize& size);
  // Draws the channel texture through the colour map over the whole viewport, replacing its
  // content. Texture unit 1 stays active afterwards.
  void draw(unsigned colormap);

  const openGL_primitives::Texture& texture() const { return *m_texture; }

private:
  QOpenGLExtraFunctions& m_gl;
  QOpenGLVertexArrayObject m_vao;
  QOpenGLShaderProgram m_program;
  openGL_primitives::TexturePool* m_spares;
  std::shared_ptr<openGL_primitives::Texture> m_texture;
  std::unique_ptr<openGL_primitives::FrameBuffer> m_frame_buffer;
  openGL_primitives::RectVBO m_quad;
  int m_src_texture = -1;
  int m_colormap = -1;
};

}  // namespace data_draw
