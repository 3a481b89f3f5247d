#pragma once

#include <functional>
#include <string>
#include <vector>

#include "channels/channel_key.h"
#include "draw_widget/view_env.h"
#include "scripts/get_channel_hws_desc.h"
#include "utils/dialogs.h"

struct LensParameters;
namespace settings {
class SettingsState;
}

namespace lens {

// What the lens window takes from its surroundings, so that the window builds and is tested
// without the controller. An empty member gives the default, so a window with `LensEnv{}` works:
// Qt's dialogs, no HWS description or gain curve, options of its own and no window state.
// The stores are not owned and must outlive the window. GUI thread only.
struct LensEnv
{
  // The export's save dialog, its "Save error" box and the grid colour's dialog.
  utils::Dialogs dialogs;
  // (channel, coordinate mm) -> HTML description, "" when none.
  std::function<std::string(const data::ChannelKey&, int)> hws_desc;
  // (channel, coordinate mm) -> gain-curve points.
  std::function<std::vector<scripts::HwsCurvePoint>(const data::ChannelKey&, int)> hws_curve;
  // The user's lens options (persisted with the user settings); null: the window keeps its own,
  // starting from the defaults.
  LensParameters* params = nullptr;
  // The window-state store; null: nothing is restored or stored.
  settings::SettingsState* state = nullptr;
  // The magnified view's surroundings; its script manager also answers the depth ruler.
  draw_widget::ViewEnv view;

  std::string HwsDesc(const data::ChannelKey& key, int coord) const
  {
    return hws_desc ? hws_desc(key, coord) : std::string();
  }
  std::vector<scripts::HwsCurvePoint> HwsCurve(const data::ChannelKey& key, int coord) const
  {
    return hws_curve ? hws_curve(key, coord) : std::vector<scripts::HwsCurvePoint>{};
  }
};

}  // namespace lens
