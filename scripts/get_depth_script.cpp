#include "scripts/get_depth_script.h"

#include <stdexcept>

#include "channels/channel.h"
#include "scripts/lua_helper.h"
#include "scripts/script_loader.h"

namespace scripts {

struct GetDepth::Impl
{
  lua_helper::LuaEngine engine{lua_helper::LuaEngine::Libraries::compute};
  lua_helper::LuaRef function;  // declared after the engine: released before the state closes

  std::vector<ScriptFunction> functions() { return {{"GetDepth", true, &function}}; }
};

GetDepth::GetDepth() = default;
GetDepth::~GetDepth() = default;

void GetDepth::Load(const std::filesystem::path& path)
{
  reload_adapter(m_impl, path);
}

void GetDepth::LoadStr(const std::string& text)
{
  reload_adapter(m_impl, text);
}

std::optional<int> GetDepth::Call(const data::Channel& channel, int delay) const
{
  if (!m_impl)
    return std::nullopt;
  lua_State* L = m_impl->engine;
  lua_helper::LuaRef table = lua_helper::LuaRef::new_table(L);
  table.set("alpha", channel.alpha).set("gamma", channel.gamma);
  const lua_helper::LuaResult result =
      m_impl->function.call({table, lua_helper::make_ref(L, static_cast<long long>(delay))});
  if (!result.wasOk())
    throw std::runtime_error("get_depth::Script error: " + result.errorMessage());
  if (result.size() != 1 || !result[0].is_number())
    return std::nullopt;
  return lua_helper::round_to_int(result[0].cast<double>());
}

}  // namespace scripts
