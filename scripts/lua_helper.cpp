#include "scripts/lua_helper.h"

#include <cstdio>
#include <stdexcept>

#include <lua.hpp>

#include "scripts/bounded_patterns.h"
#include "utils/utf8_path.h"

namespace lua_helper {
namespace {

// Message handler of every protected run: the error value is its argument. Returns Lua's
// traceback of the error (after printing the bare message), or the value unchanged when the
// debug library is not there.
int prepare_traceback(lua_State* L)
{
  lua_settop(L, 1);
  if (lua_getglobal(L, "debug") != LUA_TTABLE) {
    lua_settop(L, 1);
    return 1;
  }
  if (lua_getfield(L, -1, "traceback") != LUA_TFUNCTION) {
    lua_settop(L, 1);
    return 1;
  }
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);  // start at the function that raised the error, not at this handler
  lua_call(L, 2, 1);
  if (lua_getglobal(L, "print") == LUA_TFUNCTION) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
  } else {
    lua_pop(L, 1);
  }
  return 1;
}

[[noreturn]] void throw_error(lua_State* L, const char* prefix)
{
  std::string text = prefix + error_text(L, -1);
  lua_pop(L, 1);
  throw std::runtime_error(text);
}

void budget_hook(lua_State* L, lua_Debug*)
{
  auto* budget = *static_cast<InstructionBudget**>(lua_getextraspace(L));
  const int step = lua_gethookcount(L);
  budget->used += static_cast<uint64_t>(step);
  if (budget->used <= budget->limit) {
    if (step != LuaEngine::kBudgetStep)
      lua_sethook(L, budget_hook, LUA_MASKCOUNT, LuaEngine::kBudgetStep);
    return;
  }
  // From now on every instruction fails: a loop around a pcall of its own cannot catch the error
  // and carry on, since the loop's own instructions fail outside the pcall.
  if (step != 1)
    lua_sethook(L, budget_hook, LUA_MASKCOUNT, 1);
  luaL_error(L, "%s", LuaEngine::kBudgetError);
}

int p_append_path(lua_State* L)
{
  lua_settop(L, 1);
  lua_getglobal(L, "package");  // 2
  lua_getfield(L, 2, "path");   // 3
  lua_pushstring(L, ";");
  lua_pushvalue(L, 1);
  lua_concat(L, 3);
  lua_setfield(L, 2, "path");
  return 0;
}

// Opens the libraries of the set (as luaL_openlibs does, in the same order) and keeps package
// from loading native code where io and os are not given.
int p_open_libraries(lua_State* L)
{
  const auto libraries = static_cast<LuaEngine::Libraries>(lua_tointeger(L, 1));
  const bool files = libraries != LuaEngine::Libraries::compute;
  const bool debug = libraries == LuaEngine::Libraries::all;
  const struct
  {
    const char* name;
    lua_CFunction open;
    bool wanted;
  } libs[] = {
      {LUA_GNAME, luaopen_base, true},          {LUA_LOADLIBNAME, luaopen_package, true},
      {LUA_COLIBNAME, luaopen_coroutine, true}, {LUA_TABLIBNAME, luaopen_table, true},
      {LUA_IOLIBNAME, luaopen_io, files},       {LUA_OSLIBNAME, luaopen_os, files},
      {LUA_STRLIBNAME, luaopen_string, true},   {LUA_MATHLIBNAME, luaopen_math, true},
      {LUA_UTF8LIBNAME, luaopen_utf8, true},    {LUA_DBLIBNAME, luaopen_debug, debug},
  };
  for (const auto& lib : libs) {
    if (!lib.wanted)
      continue;
    luaL_requiref(L, lib.name, lib.open, 1);
    lua_pop(L, 1);
  }
  if (!files) {
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    // The searchers of preloaded modules and of Lua files stay; those of C libraries go.
    lua_getfield(L, -1, "searchers");
    for (lua_Integer i = luaL_len(L, -1); i > 2; --i) {
      lua_pushnil(L);
      lua_rawseti(L, -2, i);
    }
    lua_pop(L, 2);
  }
  install_bounded_patterns(L);
  return 0;
}

}  // namespace

LuaEngine::LuaEngine(Libraries libraries) : m_state(luaL_newstate())
{
  if (!m_state)
    throw std::runtime_error("Failed to create lua state");
  m_budget.limit = kDefaultInstructionBudget;
  // The hook finds the budget through the state's extra space; coroutines copy it and inherit
  // the hook, so they spend the same budget.
  *static_cast<InstructionBudget**>(lua_getextraspace(m_state)) = &m_budget;
  lua_sethook(m_state, budget_hook, LUA_MASKCOUNT, kBudgetStep);
  lua_pushcfunction(m_state, p_open_libraries);
  lua_pushinteger(m_state, static_cast<lua_Integer>(libraries));
  if (lua_pcall(m_state, 1, 0, 0) != LUA_OK) {
    std::string text = error_text(m_state, -1);
    lua_close(m_state);
    throw std::runtime_error("Failed to open the lua libraries: " + text);
  }
}

void start_budget(lua_State* L)
{
  if (lua_gethook(L) != budget_hook)
    return;
  (*static_cast<InstructionBudget**>(lua_getextraspace(L)))->used = 0;
  lua_sethook(L, budget_hook, LUA_MASKCOUNT, LuaEngine::kBudgetStep);
}

bool charge_budget(lua_State* L, uint64_t steps)
{
  if (lua_gethook(L) != budget_hook)
    return true;
  InstructionBudget* budget = *static_cast<InstructionBudget**>(lua_getextraspace(L));
  budget->used += steps;
  if (budget->used <= budget->limit)
    return true;
  lua_sethook(L, budget_hook, LUA_MASKCOUNT, 1);
  return false;
}

uint64_t LuaEngine::instruction_budget() const
{
  return m_budget.limit;
}

void LuaEngine::set_instruction_budget(uint64_t instructions)
{
  m_budget.limit = instructions;
}

LuaEngine::~LuaEngine()
{
  lua_close(m_state);
}

void LuaEngine::run_file(const std::filesystem::path& path)
{
  std::error_code ec;
  const auto type = std::filesystem::status(path, ec).type();
  if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none)
    throw std::runtime_error("File not found: " + utils::to_utf8(path));
  lua_settop(m_state, 0);
  lua_pushcfunction(m_state, prepare_traceback);
  const std::string lua_path = fix_script_path(path);
  if (luaL_loadfilex(m_state, lua_path.c_str(), "t") != LUA_OK)
    throw_error(m_state, "Error loading: ");
  start_budget(m_state);
  if (lua_pcall(m_state, 0, 0, 1) != LUA_OK)
    throw_error(m_state, "Error executing: ");
}

void LuaEngine::run_script(const std::string& text, int nargs, int nresults)
{
  lua_settop(m_state, 0);
  lua_pushcfunction(m_state, prepare_traceback);
  // Text mode only: a precompiled chunk typed into the editor could crash the interpreter.
  if (luaL_loadbufferx(m_state, text.data(), text.size(), text.c_str(), "t") != LUA_OK)
    throw_error(m_state, "Error compile: ");
  start_budget(m_state);
  if (lua_pcall(m_state, nargs, nresults, 1) != LUA_OK)
    throw_error(m_state, "Error executing: ");
}

bool LuaEngine::get_function(const std::string& name, bool required, LuaRef& out)
{
  out = LuaRef(m_state);
  LuaRef value(m_state);
  try {
    value = LuaRef::global(m_state, name);
  } catch (const std::runtime_error&) {
    value = LuaRef(m_state);  // a globals table whose lookup fails holds no such function
  }
  if (value.truthy() && value.is_function()) {
    out = std::move(value);
    return true;
  }
  if (required)
    throw std::runtime_error("Function not found: " + name);
  return false;
}

std::string LuaEngine::fix_script_path(const std::filesystem::path& path)
{
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    throw std::runtime_error("Can not get full path name: " + utils::to_utf8(path));
  return utils::to_utf8(path);
}

void LuaEngine::append_path(lua_State* L, std::filesystem::path path)
{
  path = std::filesystem::absolute(path);
  std::error_code ec;
  if (std::filesystem::status(path, ec).type() != std::filesystem::file_type::directory)
    path = path.parent_path();
  const std::string entry = fix_script_path(path) + "/?.lua";
  const int top = lua_gettop(L);
  lua_pushcfunction(L, p_append_path);
  lua_pushlstring(L, entry.data(), entry.size());
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    std::string text = error_text(L, -1);
    lua_settop(L, top);
    throw std::runtime_error("Can not extend package.path: " + text);
  }
  lua_settop(L, top);
}

void LuaEngine::print_stack(lua_State* L, int depth)
{
  std::printf("\n----------------  Stack Dump ----------------\n");
  const int top = lua_gettop(L);
  for (int i = top; i >= 1; --i) {
    const int neg = i - top - 1;
    switch (lua_type(L, i)) {
    case LUA_TBOOLEAN:
      std::printf("%2d (%3d): %s\n", i, neg, lua_toboolean(L, i) ? "true" : "false");
      break;
    case LUA_TNUMBER:
      std::printf("%2d (%3d): %g\n", i, neg, lua_tonumber(L, i));
      break;
    case LUA_TSTRING:
      std::printf("%2d (%3d):%s\n", i, neg, lua_tostring(L, i));
      break;
    case LUA_TTABLE:
      std::printf("%2d (%3d): table:\n", i, neg);
      if (depth >= 0)
        print_table(L, i, 0, depth);
      break;
    case LUA_TFUNCTION:
      std::printf("%2d (%3d): function %p\n", i, neg, lua_topointer(L, i));
      break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      std::printf("%2d (%3d): userdata %p\n", i, neg, lua_touserdata(L, i));
      break;
    default:
      std::printf("%2d (%3d): %s\n", i, neg, luaL_typename(L, i));
      break;
    }
  }
  std::printf("--------------- Stack Dump Finished ---------------\n");
}

void LuaEngine::print_table(lua_State* L, int index, int level, int max_level)
{
  if (level > max_level || !lua_checkstack(L, 4))
    return;
  index = lua_absindex(L, index);
  const std::string indent(static_cast<size_t>(level) + 1, '\t');
  lua_pushnil(L);
  while (lua_next(L, index)) {
    lua_pushvalue(L, -2);  // convert a copy of the key, so that lua_next keeps its own
    const char* key = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                          ? lua_tostring(L, -1)
                          : luaL_typename(L, -1);
    std::printf("%s[%s] = ", indent.c_str(), key);
    lua_pop(L, 1);
    const int vt = lua_type(L, -1);
    if (vt == LUA_TSTRING || vt == LUA_TNUMBER) {
      lua_pushvalue(L, -1);
      std::printf("[%s]\n", lua_tostring(L, -1));
      lua_pop(L, 1);
    } else if (vt == LUA_TTABLE) {
      std::printf("table:\n");
      if (level + 1 <= 5)
        print_table(L, -1, level + 1, max_level);
    } else {
      std::printf("%s\n", luaL_typename(L, -1));
    }
    lua_pop(L, 1);
  }
}

}  // namespace lua_helper
