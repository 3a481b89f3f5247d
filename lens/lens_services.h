#pragma once

#include <functional>
#include <string>
#include <vector>

#include "channels/channel_key.h"
#include "scripts/get_channel_hws_desc.h"

struct LensParameters;
namespace settings {
class SettingsState;
}

namespace lens {

// What the lens window takes from the application shell, behind a narrow seam so that the
// window builds and is tested without the controller. The shell installs its sources once at
// start-up. Until then (and after Reset) the window uses a process-wide default LensParameters,
// keeps no window state and shows no HWS description or gain curve.
// The script manager for the depth ruler comes through draw_widget::ViewServices. GUI thread only.
class LensServices
{
public:
  struct Sources
  {
    // (channel, coordinate mm) -> HTML description, "" when none.
    std::function<std::string(const data::ChannelKey&, int)> hws_desc;
    // (channel, coordinate mm) -> gain-curve points.
    std::function<std::vector<scripts::HwsCurvePoint>(const data::ChannelKey&, int)> hws_curve;
    // The user's lens options (persisted with the user settings); null: the default record.
    std::function<LensParameters*()> lens_params;
    // The window-state store; null: nothing is restored or stored.
    std::function<settings::SettingsState*()> state;
  };

  static void Install(Sources sources);
  static void Reset();

  static std::string HwsDesc(const data::ChannelKey& key, int coord);
  static std::vector<scripts::HwsCurvePoint> HwsCurve(const data::ChannelKey& key, int coord);
  static LensParameters& Params();
  static settings::SettingsState* State();
};

}  // namespace lens
