#pragma once

#include <cstddef>
#include <optional>

#include "areas/calc.h"
#include "channels/channel_key.h"
#include "data/processing_param.h"
#include "settings/draw_parameters.h"
#include "shifts/shifts.h"

namespace draw_widget {

// Everything a paint of a data view needs besides the recording and the position: a plain value
// record, copied whole for the lens and for off-screen images. The band layout is laid out in
// the device pixels of the view that holds the copy.
struct Params
{
  areas::Calc areas;
  DrawParameters draw_params;
  shifts::Values shifts;
  data::ProcessingParam processing{};
  data::ChannelKeys visible_keys;
  // Channels hidden on top of the visible set; only the lens sets it.
  data::ChannelKeys hidden_keys;

  // visible_keys minus every key of hidden_keys.
  data::ChannelKeys GetVisibleKeys() const;

  // The band under pixel row y of the layout and, through `delay` when given, the delay shown
  // there (0 on the central line or outside every band), by the delays_greater_below setting.
  // Only bands that are shown with a positive height count: a hidden band or a central line of
  // zero height never takes a row, though the layout keeps them at rows [0, 0] or [p, p].
  std::optional<size_t> AreaAt(int y, int* delay) const;

  // Makes this record the lens copy of `main` for band `area` at lens height `lens_height`:
  // copies every field (the lens's own hidden set is cleared), keeps band `area` alone and lays
  // it out over the lens height. Returns the band's height in the main layout, or 0 when the
  // main layout has no bar for it (out of range, zero height, not shown).
  int PrepareLens(const Params& main, size_t area, int lens_height);
};

}  // namespace draw_widget
