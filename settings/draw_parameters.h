#pragma once

#include <QColor>

// The drawing settings of the data views, group "draw" of the user settings file. A plain value
// record: the views, the band panel and the tile renderers copy it whole. The field order is the
// order the tile key feeds them in; the settings store binds each field to its key of the same
// name.
struct DrawParameters
{
  QColor background{0xe1, 0xfa, 0xfa};
  QColor lines{0x40, 0x40, 0x40};
  QColor signal_forward{0xff, 0x00, 0x00};
  QColor signal_backward{0x00, 0x00, 0xff};
  QColor signal_cross{0x00, 0x00, 0x00};
  // Exponent of the ultrasound colour map; the Preferences page keeps it within 0.1..10.
  double color_factor = 1.0;
  QColor color_mm_mean{0x00, 0x00, 0x00};
  QColor color_mm_mean_hot{0xff, 0x00, 0x00};
  QColor color_mm_mean_disp{0x00, 0x00, 0xff};
  QColor color_mm_cscan_0{0x00, 0x00, 0xff};
  QColor color_mm_cscan_1{0x00, 0xff, 0xff};
  QColor color_mm_cscan_2{0xff, 0xff, 0x00};
  QColor color_mm_cscan_3{0xff, 0x00, 0x00};
  QColor color_block_border{0x00, 0x00, 0x00};
  QColor color_texture_border{0xff, 0xff, 0xff};
  int ptsize_min = 1;
  int ptsize_max = 5;
  // Multimagnetic drawing: 0 "Plots", 1 "Mean", 2 "Mean+Disp", 3 "C-Scan"; other values draw as 0.
  int mm_mode = 1;
  int mm_zero = 0;
  int mm_ampl = 4096;
  int mm_disp = 1000;
  int delays_greater_below = 0;
  int show_block_border = 0;
  int show_texture_border = 0;
};
