#include "scripts/get_depth_script.h"

#include <map>
#include <stdexcept>
#include <tuple>

#include "channels/channel.h"
#include "scripts/lua_helper.h"
#include "scripts/script_loader.h"

namespace scripts {

struct GetDepth::Impl
{
  lua_helper::LuaEngine engine{lua_helper::LuaEngine::Libraries::compute};
  lua_helper::LuaRef function;  // declared after the engine: released before the state closes
  // Answers by (alpha, gamma, delay), the whole of what a call hands the script; dropped with the
  // adapter when a script is loaded, and all at once when full.
  std::map<std::tuple<int32_t, int32_t, int>, std::optional<int>> answers;
  static constexpr std::size_t kMaxAnswers = 4096;

  std::vector<ScriptFunction> functions() { return {{"GetDepth", true, &function}}; }
};

GetDepth::GetDepth(uint64_t instruction_budget) : m_budget(instruction_budget) {}
GetDepth::~GetDepth() = default;

void GetDepth::Load(const std::filesystem::path& path)
{
  reload_adapter(m_impl, path, m_budget);
}

void GetDepth::LoadStr(const std::string& text)
{
  reload_adapter(m_impl, text, m_budget);
}

std::optional<int> GetDepth::Call(const data::Channel& channel, int delay) const
{
  if (!m_impl)
    return std::nullopt;
  // The status bar asks on every cursor move, mostly for a delay asked before: a depth is a
  // function of the beam's angles and the delay, which is all the script is given.
  const std::tuple<int32_t, int32_t, int> key{channel.alpha, channel.gamma, delay};
  if (const auto found = m_impl->answers.find(key); found != m_impl->answers.end())
    return found->second;
  lua_State* L = m_impl->engine;
  lua_helper::LuaRef table = lua_helper::LuaRef::new_table(L);
  table.set("alpha", channel.alpha).set("gamma", channel.gamma);
  const lua_helper::LuaResult result =
      m_impl->function.call({table, lua_helper::make_ref(L, static_cast<long long>(delay))});
  if (!result.wasOk())
    throw std::runtime_error("get_depth::Script error: " + result.errorMessage());
  std::optional<int> depth;
  if (result.size() == 1 && result[0].is_number())
    depth = lua_helper::round_to_int(result[0].cast<double>());
  if (m_impl->answers.size() >= Impl::kMaxAnswers)
    m_impl->answers.clear();
  m_impl->answers.emplace(key, depth);
  return depth;
}

}  // namespace scripts
