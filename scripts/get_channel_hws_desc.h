#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scripts/lua_helper.h"

namespace data {
struct Channel;
}

namespace scripts {

// One point of a channel's gain curve.
struct HwsCurvePoint
{
  int delay = 0;    // microseconds
  float value = 0;  // a level in dB when is_level, otherwise an amplitude (0..255 full scale)
  bool is_level = false;

  bool operator==(const HwsCurvePoint&) const = default;
};

// The channel-description script "GetChannelHWSDesc.lua": GetDesc(ch, hws) gives a tooltip text
// (HTML allowed), the optional GetCurve(ch, hws) the gain curve. `ch` carries every field of the
// channel but its type; `hws` maps setting names to integers. An adapter whose script failed to
// load is empty and describes nothing. GUI thread.
class GetChannelHWSDesc
{
public:
  // Every run of the script may execute at most `instruction_budget` Lua instructions
  // (lua_helper::LuaEngine).
  explicit GetChannelHWSDesc(
      uint64_t instruction_budget = lua_helper::LuaEngine::kDefaultInstructionBudget);
  ~GetChannelHWSDesc();
  GetChannelHWSDesc(const GetChannelHWSDesc&) = delete;
  GetChannelHWSDesc& operator=(const GetChannelHWSDesc&) = delete;

  // Loads the script with its folder on the module path (scripts::load_script). Empty while
  // loading and on failure; throws the engine's texts (the script manager tells them).
  void Load(const std::filesystem::path& path);
  bool empty() const { return !m_impl; }

  // The description; "" for an empty adapter or a first result that is not a string.
  // Throws "GetDesc error: " + Lua's message.
  std::string GetDesc(const data::Channel& channel, const std::map<std::string, int>& hws) const;
  // Appends the curve's points to `out` (nothing for an empty adapter or a non-table result).
  // Entries that are not tables, or lack a numeric delay or a numeric level/ampl, are skipped;
  // level wins over ampl. Throws "GetCurve is not implemented", "GetCurve error: " + message, or
  // the cast error of a delay that is not an exact int or a value outside the float range or NaN;
  // the points converted before the failing one stay in `out`.
  void GetCurve(const data::Channel& channel, const std::map<std::string, int>& hws,
                std::vector<HwsCurvePoint>& out) const;

private:
  struct Impl;
  uint64_t m_budget;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace scripts
