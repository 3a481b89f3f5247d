#pragma once

#include "data_draw/builder_data_texture.h"
#include "data_draw/colormap_texture.h"
#include "data_draw/draw_multimagnetic.h"
#include "data_draw/draw_ultrasound.h"
#include "data_draw/ultrasound_channel_texture.h"
#include "openGL_primitives/frame_buffer.h"
#include "openGL_primitives/line_drawer.h"
#include "openGL_primitives/message_drawer.h"

namespace data_draw {

// The GL resources of tile rendering, built together and dropped together.
class BuilderDataTexture::Drawer
{
public:
  // Millimetres between two block borders.
  static constexpr int kBlockBorderMm = 4096;

  // `spares` lends the channel texture its storage and takes it back (it outlives the drawer).
  Drawer(QOpenGLExtraFunctions& gl, openGL_primitives::TexturePool& spares,
         const EchoDrawing& echoes);

  // Adds a line per block border (every kBlockBorderMm) that reaches into the tile and writes its
  // two labels (hexadecimal and km.m.mm) at once.
  void draw_block_borders(const DrawRequest& request, openGL_primitives::LineHolder& lines);

  QOpenGLExtraFunctions& m_gl;
  ColormapTexture m_colormap;
  UltrasoundChannelTexture m_channel_texture;
  openGL_primitives::LineDrawer m_line_drawer;
  openGL_primitives::MessageDrawer m_message_drawer;
  openGL_primitives::FrameBuffer m_frame_buffer;
  DrawMultimagnetic m_multimagnetic;
  DrawUltrasound m_ultrasound;
};

// The two labels of a block border at coordinate off: "0x" and eight hexadecimal digits, and
// kilometres, metres and millimetres as "kkk.mmm.mmm".
std::pair<std::string, std::string> BlockBorderLabels(int off);

}  // namespace data_draw
