#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "scripts/lua_helper.h"

namespace data {
struct Channel;
}

namespace scripts {

// The depth script: GetDepth(channel, delay) turns an echo delay (microseconds) into a depth in mm.
// The channel table holds alpha and gamma only. An adapter without a loaded script is empty and
// gives no depth. The script stays loaded (and keeps its globals) between calls.
// The script is taken for a function of what it is given: an answer is kept per (alpha, gamma,
// delay) until a script is loaded again (at most 4096 of them; a full set is dropped whole), so
// a call for those three again runs no Lua. Errors are not kept: they are raised on every call.
// GUI thread; one caller at a time.
class GetDepth
{
public:
  // Every run of the script may execute at most `instruction_budget` Lua instructions
  // (lua_helper::LuaEngine).
  explicit GetDepth(uint64_t instruction_budget = lua_helper::LuaEngine::kDefaultInstructionBudget);
  ~GetDepth();
  GetDepth(const GetDepth&) = delete;
  GetDepth& operator=(const GetDepth&) = delete;

  // Loads the script file with its folder on the module path (scripts::load_script). The adapter
  // is empty while loading and stays empty on failure; throws the engine's texts
  // ("File not found: ", "Error loading: ", "Error executing: ", "Function not found: GetDepth").
  void Load(const std::filesystem::path& path);
  // The same from a script text ("Error compile: " in place of the loading errors; no module
  // folder).
  void LoadStr(const std::string& text);
  bool empty() const { return !m_impl; }

  // The depth rounded half away from zero, or nothing: empty adapter, or a result that is not
  // exactly one number, or a number that is NaN, infinite or outside the int range.
  // Throws "get_depth::Script error: " + Lua's message when the script raises an error.
  std::optional<int> Call(const data::Channel& channel, int delay) const;

private:
  struct Impl;
  uint64_t m_budget;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace scripts
