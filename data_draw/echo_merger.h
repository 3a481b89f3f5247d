#pragma once

#include "data_draw/draw_ultrasound.h"

#include <cstdint>
#include <vector>

namespace data_draw {

// Folds the echoes of one channel that the ultrasound shader would rasterise onto exactly the same
// pixels into one echo with the largest amplitude: the echoes blend by their maximum and the
// amplitude's colour grows with it, so the channel texture does not change.
//
// Two echoes of a channel with the same delay have the same rows. Their columns are the same when
// each vertical edge of both lies well clear of a pixel centre (the rounding of the vertex shader
// and of the rasteriser's sub-pixel grid stays below the margin, Geometry::margin) and the echoes
// lie wholly inside the tile, so that nothing clips them. An echo that misses any of these is
// kept as it is.
class EchoMerger
{
public:
  // What the shader places an echo with: the draw's uniforms for one channel.
  struct Geometry
  {
    int mm_start = 0;
    int mm_length = 1;
    int shift = 0;
    int width = 1;   // tile, pixels
    int height = 1;  // tile, pixels
    double pt_size = 0;
    double delay_top = 0;  // delay at the band's top edge
    double delay_bottom = 0;
    double area_top = 0;  // band's top and bottom rows
    double area_bottom = 0;
    // Distance an edge keeps from pixel centres and tile borders, in pixels, for its pixels to be
    // certain (MarginForSubpixelBits).
    double margin = kDefaultMargin;
  };

  // The margin when the rasteriser's sub-pixel precision is not known.
  static constexpr double kDefaultMargin = 1.0 / 32;
  // The margin for a rasteriser that places vertices on a grid of 2^-bits pixels
  // (GL_SUBPIXEL_BITS): twice the grid step, which outweighs the grid's rounding either way and
  // the single-precision arithmetic of the vertex shader; never below 1/128 pixel (the shader's
  // own rounding) nor above half a pixel.
  static double MarginForSubpixelBits(int bits);

  // Writes the folded echoes of items to out (cleared first); each kept echo is the first of its
  // group, with the group's largest amplitude.
  void merge(const Geometry& geometry, const std::vector<DrawUltrasound::DrawItem>& items,
             std::vector<DrawUltrasound::DrawItem>& out);

private:
  // Per delay: the column range and output index of the latest foldable echo of this channel.
  struct Slot
  {
    uint32_t stamp = 0;
    uint32_t index = 0;
    int first = 0;
    int last = 0;
  };
  std::vector<Slot> m_slots;
  uint32_t m_stamp = 0;
};

}  // namespace data_draw
