#pragma once

#include <QColor>

// The lens window's options, group "lens" of the user settings file. A plain value record; the
// lens window edits it in place through the user settings store. Flags are 0 or 1.
struct LensParameters
{
  QColor clr_grid{0xa0, 0xa0, 0xa0};
  int show_grid = 1;
  int ascan_ampl_lg = 1;
  int ascan_bars = 1;
  int show_ascan_pos = 1;
  // The lens window's "Save Scale" option: not stored, 1 at every start.
  int save_scale = 1;
  int hws_curve = 1;
};
