/*
 * Asks a Lua script for a channel's description or its curve of points. Load hands the Impl, with
 * its engine and function slots, to reload_adapter; each getter then builds fresh Lua tables from
 * its arguments, calls the stored function and copies the result into C++ types. While there is no
 * Impl the getters give nothing, and a failed script call becomes a std::runtime_error.
 */
#include "scripts/get_channel_hws_desc.h"

#include <stdexcept>

#include "channels/channel.h"
#include "scripts/lua_helper.h"
#include "scripts/script_loader.h"

namespace scripts {

struct GetChannelHWSDesc::Impl
{
  lua_helper::LuaEngine engine{lua_helper::LuaEngine::Libraries::compute};
  lua_helper::LuaRef get_desc;   // declared after the engine: released before the state closes
  lua_helper::LuaRef get_curve;  // nil when the script has no GetCurve

  // The entries point into this object, so they must not outlive it.
  std::vector<ScriptFunction> functions()
  {
    return {{"GetDesc", true, &get_desc}, {"GetCurve", false, &get_curve}};
  }
};

namespace {

lua_helper::LuaRef channel_table(lua_State* L, const data::Channel& ch)
{
  lua_helper::LuaRef t = lua_helper::LuaRef::new_table(L);
  t.set("rail", ch.rail)
      .set("num", ch.num)
      .set("alpha", ch.alpha)
      .set("shift", ch.shift)
      .set("name", ch.name)
      .set("delay_min", ch.delay_min)
      .set("delay_max", ch.delay_max)
      .set("gamma", ch.gamma)
      .set("trend", ch.trend)
      .set("ampl_max", ch.ampl_max)
      .set("area_num", ch.area_num)
      .set("shift_group", ch.shift_group)
      .set("pep_delay", ch.pep_delay)
      .set("const_delay", ch.const_delay)
      .set("ku", ch.ku);
  return t;
}

lua_helper::LuaRef hws_table(lua_State* L, const std::map<std::string, int>& hws)
{
  lua_helper::LuaRef t = lua_helper::LuaRef::new_table(L);
  for (const auto& [name, value] : hws)
    t.set(name.c_str(), value);
  return t;
}

}  // namespace

GetChannelHWSDesc::GetChannelHWSDesc(uint64_t instruction_budget) : m_budget(instruction_budget) {}
// Defaulted here, where Impl is a complete type.
GetChannelHWSDesc::~GetChannelHWSDesc() = default;

void GetChannelHWSDesc::Load(const std::filesystem::path& path)
{
  reload_adapter(m_impl, path, m_budget);
}

std::string GetChannelHWSDesc::GetDesc(const data::Channel& channel,
                                       const std::map<std::string, int>& hws) const
{
  if (!m_impl)
    return {};
  lua_State* L = m_impl->engine;
  const lua_helper::LuaResult result =
      m_impl->get_desc.call({channel_table(L, channel), hws_table(L, hws)});
  if (!result.wasOk())
    throw std::runtime_error("GetDesc error: " + result.errorMessage());
  // No result, or one that is not a string, gives an empty text rather than an error.
  if (result.size() >= 1 && result[0].is_string())
    return result[0].tostring();
  return {};
}

void GetChannelHWSDesc::GetCurve(const data::Channel& channel,
                                 const std::map<std::string, int>& hws,
                                 std::vector<HwsCurvePoint>& out) const
{
  if (!m_impl)
    return;
  // A loaded script without the function is an error, unlike having no script at all.
  if (m_impl->get_curve.is_nil())
    throw std::runtime_error("GetCurve is not implemented");
  lua_State* L = m_impl->engine;
  const lua_helper::LuaResult result =
      m_impl->get_curve.call({channel_table(L, channel), hws_table(L, hws)});
  if (!result.wasOk())
    throw std::runtime_error("GetCurve error: " + result.errorMessage());
  // Points are appended to `out`, which is not cleared; a result that is no table leaves it as it
  // was.
  if (result.size() < 1 || !result[0].is_table())
    return;
  const lua_helper::LuaRef& points = result[0];
  const long long n = points.length();
  // Lua arrays count from 1, so n itself is included.
  for (long long i = 1; i <= n; ++i) {
    const lua_helper::LuaRef point = points.get(i);
    if (!point.is_table())
      continue;
    const lua_helper::LuaRef delay = point.get("delay");
    const lua_helper::LuaRef level = point.get("level");
    const lua_helper::LuaRef ampl = point.get("ampl");
    // Incomplete points are skipped without an error: a point needs a delay and at least one of
    // level and ampl.
    if (!delay.is_number() || !(level.is_number() || ampl.is_number()))
      continue;
    HwsCurvePoint p;
    p.delay = delay.cast<int>();
    p.is_level = level.is_number();
    // Level wins when both are given: delay 10, level 2, ampl 5 is stored as a level of 2.
    p.value = p.is_level ? level.cast<float>() : ampl.cast<float>();
    out.push_back(p);
  }
}

}  // namespace scripts
