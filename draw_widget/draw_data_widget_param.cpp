/*
 * Answers questions about a paint parameter record, namely which channels remain and what lies
 * under a pixel row, and derives the lens record from the main one.
 */
#include "draw_widget/draw_data_widget_param.h"

namespace draw_widget {

data::ChannelKeys Params::GetVisibleKeys() const
{
  data::ChannelKeys result = visible_keys;
  for (const auto& key : hidden_keys)
    result -= key;
  return result;
}

std::optional<size_t> Params::AreaAt(int y, int* delay) const
{
  if (delay)
    *delay = 0;
  const bool greater_below = draw_params.delays_greater_below != 0;
  for (size_t i = 0; i < areas.GetAreaCount(); ++i) {
    areas::Calc::Bar delays(0, 0);
    const auto bar = areas.GetBar(i, &delays);
    if (!bar || y < bar->a || y > bar->b)
      continue;
    if (delay && !areas.IsCoordBar(i) && bar->b != bar->a) {
      // For rows 100 to 200 and delays 0 to 50, row 120 gives d = 10: delay 10 with greater_below,
      // otherwise 40.
      const int d = (y - bar->a) * (delays.b - delays.a) / (bar->b - bar->a);
      *delay = greater_below ? delays.a + d : delays.b - d;
    }
    return i;
  }
  return std::nullopt;
}

int Params::PrepareLens(const Params& main, size_t area, int lens_height)
{
  *this = main;
  areas.HideAnother(area);
  areas.SetHeight(0, lens_height);
  // Read from `main`, since this record's layout already has the lens height.
  const auto bar = main.areas.GetBar(area, nullptr);
  return bar ? bar->height() : 0;
}

}  // namespace draw_widget
