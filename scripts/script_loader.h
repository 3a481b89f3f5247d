#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "scripts/lua_helper.h"

namespace scripts {

// A global function of a script that its adapter calls.
struct ScriptFunction
{
  const char* name;
  // A missing required function fails the load ("Function not found: " + name); a missing
  // optional one leaves `out` nil.
  bool required;
  lua_helper::LuaRef* out;
};

// The one way a script gets into an engine, for every adapter: the script's folder joins the
// module path (so that `require` finds its companions there: "GetDepth", "resty.template"), the
// file runs once, then each function is looked up. Throws the engine's texts ("Can not get full
// path name: ", "File not found: ", "Error loading: ", "Error executing: ",
// "Function not found: ") and nothing else: what a failed load becomes for the user is the
// script manager's decision (ScriptManager).
void load_script(lua_helper::LuaEngine& engine, const std::filesystem::path& file,
                 const std::vector<ScriptFunction>& functions);
// The same from a script text that has no file (the depth-script editor's text): no module
// folder, "Error compile: " in place of the loading errors.
void load_script_text(lua_helper::LuaEngine& engine, const std::string& text,
                      const std::vector<ScriptFunction>& functions);

// Replaces an adapter's loaded script by the one of `source`, a file (std::filesystem::path) or
// a text (std::string), in a fresh engine whose runs (the load's included) may execute
// `instruction_budget` instructions. `Impl` holds the engine (`engine`) and the references of
// the functions it calls, which `functions()` lists. The adapter is empty while it loads and
// stays empty when the load throws, so that a failed load never leaves the previous script in
// use; the exception passes on.
template <typename Impl, typename Source>
void reload_adapter(std::unique_ptr<Impl>& adapter, const Source& source,
                    uint64_t instruction_budget)
{
  adapter.reset();
  auto loaded = std::make_unique<Impl>();
  loaded->engine.set_instruction_budget(instruction_budget);
  if constexpr (std::is_same_v<Source, std::string>)
    load_script_text(loaded->engine, source, loaded->functions());
  else
    load_script(loaded->engine, source, loaded->functions());
  adapter = std::move(loaded);
}

}  // namespace scripts
