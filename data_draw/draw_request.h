#pragma once

#include "channels/channel_key.h"
#include "data/processing_param.h"
#include "settings/draw_parameters.h"
#include "shifts/shifts.h"

#include <QSize>

namespace areas {
class Draw;
}
namespace data {
class BlockHold;
}

namespace data_draw {

// Everything that decides the pixels of one tile. Filled anew for every tile of a paint; the
// pointers borrow from the view's parameters and the paint's band snapshot and must outlive the
// request. Its hash (DataTextureHash) is the tile cache key, so two requests with equal contents
// give the same tile.
struct DrawRequest
{
  const areas::Draw* draw = nullptr;       // band geometry of this paint
  const DrawParameters* params = nullptr;  // drawing settings
  const shifts::Values* shifts = nullptr;  // per-channel coordinate shifts, mm
  data::ChannelKeys visible;               // channels the view shows
  const data::ProcessingParam* processing = nullptr;
  int mm_start = 0;     // first millimetre of the tile
  int mm_length = 0;    // tile length in millimetres
  QSize size;           // tile width and the view's full height, pixels
  int orientation = 0;  // 1 when the recording's orientation is 1, else 0
  // The tile's blocks, loaded together and read by every layer without asking the block cache;
  // set by the tile builder for its layers. The same data either way: not part of the hash.
  const data::BlockHold* held = nullptr;
};

}  // namespace data_draw
