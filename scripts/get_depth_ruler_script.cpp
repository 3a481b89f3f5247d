/*
 * Asks a Lua function for the depth ticks of a ruler and converts its answer to C++ ticks. Load
 * replaces the Lua state and the function found in it as one Impl. GetTicks hands the script the
 * delays in ascending order, rounds the numbers of each returned entry and mirrors the positions
 * if it had to swap the delays. One entry that can't be converted throws, and the ticks gathered
 * before it are dropped.
 */
#include "scripts/get_depth_ruler_script.h"

#include <climits>
#include <stdexcept>
#include <utility>

#include "channels/channel.h"
#include "scripts/lua_helper.h"
#include "scripts/script_loader.h"

namespace scripts {

struct GetDepthTicks::Impl
{
  lua_helper::LuaEngine engine{lua_helper::LuaEngine::Libraries::compute};
  lua_helper::LuaRef function;  // declared after the engine: released before the state closes

  std::vector<ScriptFunction> functions() { return {{"GetDepthTicks", true, &function}}; }
};

namespace {
// Rounds a script number, so a computed position of 99.6 becomes 100. The cast throws for a value
// that is not a number; a number without a matching int throws here.
int to_tick_int(const lua_helper::LuaRef& value)
{
  const auto rounded = lua_helper::round_to_int(value.cast<double>());
  if (!rounded)
    throw std::runtime_error(lua_helper::LuaRef::kIntegerError);
  return *rounded;
}
}  // namespace

GetDepthTicks::GetDepthTicks(uint64_t instruction_budget) : m_budget(instruction_budget) {}
GetDepthTicks::~GetDepthTicks() = default;

void GetDepthTicks::Load(const std::filesystem::path& path)
{
  reload_adapter(m_impl, path, m_budget);
}

std::vector<TickGenerator::Tick> GetDepthTicks::GetTicks(const data::Channel& channel,
                                                         int first_delay, int second_delay,
                                                         int length) const
{
  std::vector<TickGenerator::Tick> ticks;
  // A ruler with no pixels has no ticks; the default script's step search would not end.
  if (!m_impl || length <= 0)
    return ticks;
  const bool reversed = first_delay > second_delay;
  if (reversed)
    std::swap(first_delay, second_delay);

  lua_State* L = m_impl->engine;
  lua_helper::LuaRef table = lua_helper::LuaRef::new_table(L);
  table.set("alpha", channel.alpha).set("gamma", channel.gamma);
  const lua_helper::LuaResult result =
      m_impl->function.call({table, lua_helper::make_ref(L, static_cast<long long>(first_delay)),
                             lua_helper::make_ref(L, static_cast<long long>(second_delay)),
                             lua_helper::make_ref(L, static_cast<long long>(length))});
  if (!result.wasOk())
    throw std::runtime_error("GetDepthTicks Script error: " + result.errorMessage());
  if (result.size() != 1 || !result[0].is_table())
    return ticks;

  const lua_helper::LuaRef& list = result[0];
  lua_helper::LuaRef key, entry;
  while (list.next(key, entry)) {
    // Reading a field of an entry that is not a table fails the whole call with Lua's message.
    const bool major = entry.get("major").truthy();
    const int pos = to_tick_int(entry.get("position"));
    const int value = to_tick_int(entry.get("value"));
    // The script measures from the smaller delay. With length 400 and swapped delays, its position
    // 100 lies 300 from first_delay. The subtraction needs 64 bits because a negative position can
    // carry it past INT_MAX.
    const long long from_first = reversed ? static_cast<long long>(length) - pos : pos;
    if (from_first < INT_MIN || from_first > INT_MAX)
      throw std::runtime_error(lua_helper::LuaRef::kIntegerError);
    ticks.push_back({value, static_cast<int>(from_first), major});
  }
  return ticks;
}

}  // namespace scripts
