#include "scripts/script_loader.h"

namespace scripts {

namespace {
void find_functions(lua_helper::LuaEngine& engine, const std::vector<ScriptFunction>& functions)
{
  for (const ScriptFunction& f : functions)
    engine.get_function(f.name, f.required, *f.out);
}
}  // namespace

void load_script(lua_helper::LuaEngine& engine, const std::filesystem::path& file,
                 const std::vector<ScriptFunction>& functions)
{
  // A file that is not there fails as "File not found: " (run_file), whether its folder is
  // there or not.
  std::error_code ec;
  if (std::filesystem::exists(file, ec))
    lua_helper::LuaEngine::append_path(engine, file);
  engine.run_file(file);
  find_functions(engine, functions);
}

void load_script_text(lua_helper::LuaEngine& engine, const std::string& text,
                      const std::vector<ScriptFunction>& functions)
{
  engine.run_script(text, 0, 0);
  find_functions(engine, functions);
}

}  // namespace scripts
