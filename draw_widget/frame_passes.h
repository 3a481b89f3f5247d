#pragma once

#include "data_draw/echo_drawing.h"

namespace draw_widget {

// How a frame of the data view is painted: which passes it leaves out or makes cheaper. Each
// choice paints the same pixels (a pass left out paints pixels that the frame covers again, or
// none); with every choice off the view paints as it always did, and tests and benchmarks compare
// the two. The defaults take every choice.
struct FramePasses
{
  // The mid grey of a missing tile is cleared only where no tile was drawn, after the tiles,
  // rather than over the whole frame before them.
  bool clear_gaps_only = true;
  // A tile is copied by a framebuffer blit, texel for pixel, rather than drawn through a shader
  // that samples its linear filter.
  bool blit_tiles = true;
  // Tiles are built as RGBA, the format of the view's framebuffer, so that the blit is a plain
  // memory copy in a software renderer; otherwise as RGB.
  bool rgba_tiles = true;
  // A frame without notebook marks or a selection opens no QPainter over the widget.
  bool painter_when_needed = true;
  // The widget's framebuffer is not invalidated before each paint (QOpenGLWidget::PartialUpdate);
  // without a discard extension (desktop OpenGL) Qt clears colour, depth and stencil there.
  // Every frame paints every pixel of the view itself.
  bool keep_framebuffer = true;
  // How the echoes reach a tile as it is built (a tile already cached stays as it is: its pixels
  // are the same every way).
  data_draw::EchoDrawing echoes;

  // Every pass as the view made it before any was left out; the echoes as the program draws
  // them (their choices are compared tile by tile where the tiles are built).
  static FramePasses All() { return {false, false, false, false, false, {}}; }
};

}  // namespace draw_widget
