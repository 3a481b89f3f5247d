/*
 * Collects the signals inside a rectangle, channel by channel, and has a Lua function describe
 * them. SetFilter stores the rectangle, SetData shifts and filters each block into the channel's
 * list, and GetDesc sorts the lists, builds the Lua tables and reads back a text and an optional
 * bound. All of this state lives in Impl beside the Lua engine, so a Load discards it and has to
 * come first. The filter is applied as data arrives: changing it later does not touch samples
 * already kept.
 */
#include "scripts/get_selection_desc.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>

#include <lua.hpp>

#include "channels/channel.h"
#include "channels/channel_key.h"
#include "scripts/lua_helper.h"
#include "scripts/script_loader.h"
#include "utils/guarded.h"

namespace scripts {

namespace selection_desc {

using Sample = quorvex_data_lib::Ultrasound::Sample;

// Outside the anonymous namespace: GetSelDesc::Impl holds them, and a type of a class with
// linkage must have linkage too (the build joins this file with others).
struct ChannelSamples
{
  data::Channel channel;
  std::vector<Sample> samples;  // shifted coordinates and delays
};

}  // namespace selection_desc

namespace {

using selection_desc::ChannelSamples;
using selection_desc::Sample;

// Orders by coordinate, then delay: (10, 40), (10, 55), (11, 5). Amplitude is ignored, so samples
// equal in both may come out in either order.
bool sample_compare(const Sample& a, const Sample& b)
{
  if (a.coord != b.coord)
    return a.coord < b.coord;
  return a.delay < b.delay;
}

// A borrowed view that crosses into the Lua C function as a light userdata pointer. It stays valid
// because lua_pcall returns before the vector or the view goes away.
struct SamplesView
{
  const Sample* data;
  size_t count;
};

// Builds the signals array of one channel: one table {coord, ampl, delay} per sample. Run under
// lua_pcall, so running out of memory is an error and not a panic; holds no C++ object.
int p_build_signals(lua_State* L)
{
  const auto* view = static_cast<const SamplesView*>(lua_touserdata(L, 1));
  // The size is only a hint for preallocation, capped because Lua takes it as an int; the loop
  // still adds every sample.
  lua_createtable(L, static_cast<int>(std::min<size_t>(view->count, INT32_MAX)), 0);
  for (size_t i = 0; i < view->count; ++i) {
    const Sample& s = view->data[i];
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, s.coord);
    lua_setfield(L, -2, "coord");
    lua_pushinteger(L, s.ampl);
    lua_setfield(L, -2, "ampl");
    lua_pushinteger(L, s.delay);
    lua_setfield(L, -2, "delay");
    // Lua arrays start at 1, so sample 0 goes to index 1. The call also pops the entry, leaving
    // the array on top for the next round and for the return.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
  }
  return 1;
}

// Leaves the Lua stack at the height it had, on success and on failure. The error text and the
// reference are both taken before lua_settop drops the value they come from.
lua_helper::LuaRef build_signals(lua_State* L, const std::vector<Sample>& samples)
{
  SamplesView view{samples.data(), samples.size()};
  const int top = lua_gettop(L);
  lua_pushcfunction(L, p_build_signals);
  lua_pushlightuserdata(L, &view);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    const std::string text = lua_helper::error_text(L, -1);
    lua_settop(L, top);
    throw std::runtime_error(text);
  }
  lua_helper::LuaRef signals = lua_helper::LuaRef::from_stack(L, -1);
  lua_settop(L, top);
  return signals;
}

}  // namespace

struct GetSelDesc::Impl
{
  lua_helper::LuaEngine engine{lua_helper::LuaEngine::Libraries::compute};
  lua_helper::LuaRef function;  // declared after the engine: released before the state closes
  // All zero until SetFilter is called, which lets through only coordinate 0 at delay 0.
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  std::map<data::ChannelKey, ChannelSamples> channels;

  std::vector<ScriptFunction> functions()
  {
    return {{"GetSelectedRectDescription", true, &function}};
  }
};

GetSelDesc::GetSelDesc(TellFailure tell_failure, uint64_t instruction_budget)
    : m_tell_failure(std::move(tell_failure)), m_budget(instruction_budget)
{}
GetSelDesc::~GetSelDesc() = default;

void GetSelDesc::Load(const std::filesystem::path& path)
{
  reload_adapter(m_impl, path, m_budget);
}

void GetSelDesc::SetFilter(int left, int right, int top, int bottom)
{
  if (!m_impl)
    return;
  m_impl->left = left;
  m_impl->right = right;
  m_impl->top = top;
  m_impl->bottom = bottom;
}

void GetSelDesc::SetData(const data::Channel& channel, int coord_offset, int delay_offset,
                         const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
                         const std::vector<quorvex_data_lib::Ultrasound::Ground>& ground)
{
  if (!m_impl)
    return;
  Impl& d = *m_impl;
  // Found or added before any filtering, so a channel with no hits is still listed. A later block
  // of the same channel appends to the same list, and the channel fields stay those of the first
  // call.
  auto it = d.channels.find(channel.key());
  if (it == d.channels.end())
    it = d.channels.emplace(channel.key(), ChannelSamples{channel, {}}).first;
  std::vector<Sample>& out = it->second.samples;

  // Sums in 64 bits: an offset near the int range must not overflow.
  for (const Sample& s : samples) {
    const int64_t c = int64_t{coord_offset} + s.coord;
    if (c < d.left || c > d.right)
      continue;
    const int16_t delay = static_cast<int16_t>(int64_t{delay_offset} + s.delay);
    if (delay < d.bottom || delay > d.top)
      continue;
    out.push_back({static_cast<int32_t>(c), delay, s.ampl});
  }
  for (const auto& g : ground) {
    const int16_t delay = static_cast<int16_t>(int64_t{delay_offset} + g.delay);
    if (delay < d.bottom || delay > d.top)
      continue;
    const int64_t start = int64_t{coord_offset} + g.start;
    const int64_t end = int64_t{coord_offset} + g.end;
    if (start > d.right || end < d.left)
      continue;
    // Clipped first, so the rectangle's width limits the number of samples: a segment 90..130 in a
    // rectangle 100..120 adds 21, from 100 to 120. The 64-bit counter lets the loop end even when
    // the right edge is INT_MAX.
    const int64_t from = std::max<int64_t>(start, d.left);
    const int64_t to = std::min<int64_t>(end, d.right);
    for (int64_t i = from; i <= to; ++i)
      out.push_back({static_cast<int32_t>(i), delay, g.ampl});
  }
}

SelDescResult GetSelDesc::GetDesc() const
{
  if (!m_impl)
    return {};
  Impl& d = *m_impl;
  // The answer for a failure, replaced only by the last statement of the guarded block. An
  // exception on the way therefore can't leave a half-filled result.
  SelDescResult desc{"Error", std::nullopt};
  utils::guarded_with(
      [this](const std::exception& e) { m_tell_failure(e.what()); },
      [&] {
        lua_State* L = d.engine;
        lua_helper::LuaRef data = lua_helper::LuaRef::new_table(L);
        for (auto& [key, entry] : d.channels) {
          // Blocks may have been added in any order, so the sort waits until here. It works on the
          // stored list in place, which this const method can do because Impl is reached through a
          // pointer.
          std::sort(entry.samples.begin(), entry.samples.end(), sample_compare);
          lua_helper::LuaRef description = lua_helper::LuaRef::new_table(L);
          description.set("rail", entry.channel.rail)
              .set("rname", entry.channel.display_name)
              .set("num", entry.channel.num)
              .set("name", entry.channel.name)
              .set("alpha", entry.channel.alpha)
              .set("gamma", entry.channel.gamma);
          lua_helper::LuaRef item = lua_helper::LuaRef::new_table(L);
          item.set("description", description).set("signals", build_signals(L, entry.samples));
          data.append(item);
        }
        lua_helper::LuaRef rect = lua_helper::LuaRef::new_table(L);
        rect.set("left", d.left).set("right", d.right).set("top", d.top).set("bottom", d.bottom);

        const lua_helper::LuaResult result = d.function.call({rect, data});
        if (!result.wasOk())
          throw std::runtime_error("GetDesc error: " + result.errorMessage());

        SelDescResult described;
        if (result.size() >= 1 && result[0].is_string())
          described.text = result[0].tostring();
        if (result.size() >= 2 && result[1].is_table()) {
          // A bound counts only as a whole: if one side can't be cast to int, the exception
          // discards the text read above as well.
          const lua_helper::LuaRef& b = result[1];
          SelRect bound;
          bound.top = b.get("top").cast<int>();
          bound.bottom = b.get("bottom").cast<int>();
          bound.left = b.get("left").cast<int>();
          bound.right = b.get("right").cast<int>();
          described.bound = bound;
        }
        desc = std::move(described);
      });
  return desc;
}

}  // namespace scripts
