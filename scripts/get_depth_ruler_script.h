#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "scripts/lua_helper.h"
#include "utils/tick_generator.h"

namespace data {
struct Channel;
}

namespace scripts {

// The depth-ruler script: GetDepthTicks(channel, min_delay, max_delay, ruler_len_px) gives the
// labelled depth ticks of a ruler beside a delay axis. An empty adapter gives no ticks.
// GUI thread; one caller at a time.
class GetDepthTicks
{
public:
  // Every run of the script may execute at most `instruction_budget` Lua instructions
  // (lua_helper::LuaEngine).
  explicit GetDepthTicks(
      uint64_t instruction_budget = lua_helper::LuaEngine::kDefaultInstructionBudget);
  ~GetDepthTicks();
  GetDepthTicks(const GetDepthTicks&) = delete;
  GetDepthTicks& operator=(const GetDepthTicks&) = delete;

  // Loads the script with its folder on the module path (it requires "GetDepth";
  // scripts::load_script). Empty while loading and on failure; throws the engine's texts.
  void Load(const std::filesystem::path& path);
  bool empty() const { return !m_impl; }

  // Ticks whose pos counts from the end of the ruler that belongs to `first_delay` (the delays
  // may come in either order). No ticks for an empty adapter, a ruler length of 0 or less (the
  // script is not called), or a result that is not exactly one table.
  // Throws "GetDepthTicks Script error: " + Lua's message, or the cast error of a tick whose
  // position or value is not a number fitting an int ("The lua object can't be cast to desired
  // type", "The native integer can't fit inside a lua integer") or of an entry that is not a
  // table.
  std::vector<TickGenerator::Tick> GetTicks(const data::Channel& channel, int first_delay,
                                            int second_delay, int length) const;

private:
  struct Impl;
  uint64_t m_budget;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace scripts
