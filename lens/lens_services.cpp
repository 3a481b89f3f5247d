/*
 * Answers each lens query from one process-wide set of callbacks, or with a default where a
 * callback is empty.
 */
#include "lens/lens_services.h"

#include "settings/lens_parameters.h"

namespace lens {

namespace {

LensServices::Sources& sources()
{
  // Built on first use, so it does not depend on the order of static initialisation.
  static LensServices::Sources s;
  return s;
}

}  // namespace

void LensServices::Install(Sources s)
{
  sources() = std::move(s);
}

void LensServices::Reset()
{
  sources() = Sources{};
}

std::string LensServices::HwsDesc(const data::ChannelKey& key, int coord)
{
  return sources().hws_desc ? sources().hws_desc(key, coord) : std::string();
}

std::vector<scripts::HwsCurvePoint> LensServices::HwsCurve(const data::ChannelKey& key, int coord)
{
  return sources().hws_curve ? sources().hws_curve(key, coord)
                             : std::vector<scripts::HwsCurvePoint>{};
}

LensParameters& LensServices::Params()
{
  // Serves both an empty callback and one returning null; being static, it keeps its values across
  // Reset.
  static LensParameters fallback;
  if (sources().lens_params)
    if (LensParameters* params = sources().lens_params())
      return *params;
  return fallback;
}

settings::SettingsState* LensServices::State()
{
  return sources().state ? sources().state() : nullptr;
}

}  // namespace lens
