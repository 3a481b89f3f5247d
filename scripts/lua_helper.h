#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "scripts/lua_ref.h"

struct lua_State;

namespace lua_helper {

// The instructions one run may execute and those it has executed, in kBudgetStep steps.
struct InstructionBudget
{
  uint64_t limit = 0;
  uint64_t used = 0;
};

// Owns one Lua interpreter state with the standard libraries its script needs, and runs script
// files and texts in it with a traceback on error. Each script adapter creates its own engine when
// it loads its script; engines are never shared. Nothing of the program is registered into Lua.
//
// References into the state (LuaRef) must be released before the engine is destroyed.
// Every failure is a std::runtime_error: a fixed English prefix followed by Lua's text.
// GUI thread only (any one thread per engine).
//
// Instruction budget: every run of a chunk (run_file, run_script) and every LuaRef::call on the
// engine's state may execute at most instruction_budget() Lua instructions (counted in steps of
// kBudgetStep). A script that runs past it gets the Lua error kBudgetError, which ends the run as
// any other script error does (also through a pcall in the script: the error is raised again at
// every further instruction until the program starts its next run). The pattern functions of the
// string library (find, match, gmatch, gsub) charge their matching work to the same budget, step
// by step (bounded_patterns.h), so that one call cannot run for hours inside the library.
class LuaEngine
{
public:
  static constexpr const char* kBudgetError = "script ran past its instruction budget";
  static constexpr int kBudgetStep = 1000;
  // The budget of a fresh engine: a script that computes a depth or a description never comes
  // near it, one caught in a loop ends within seconds.
  static constexpr uint64_t kDefaultInstructionBudget = 100'000'000;

  // The standard libraries a state opens.
  enum class Libraries
  {
    // For scripts that compute (depth, ruler ticks, selection and channel descriptions): base,
    // coroutine, table, string, math, utf8, and package for `require` of Lua files only (no
    // package.loadlib and no C searchers, which could load any library, io included). No io, os
    // or debug: such a script reads no file, runs no program and cannot switch its budget off.
    compute,
    // For the report script, which writes its file and opens it: compute's, and io and os.
    report,
    // Every standard library, debug included (tools and tests).
    all,
  };

  // Throws "Failed to create lua state" when no state can be made.
  explicit LuaEngine(Libraries libraries = Libraries::all);
  ~LuaEngine();
  LuaEngine(const LuaEngine&) = delete;
  LuaEngine& operator=(const LuaEngine&) = delete;

  operator lua_State*() const { return m_state; }
  lua_State* state() const { return m_state; }

  // Runs the text-mode chunk of the file once, so that its global definitions exist.
  // Throws "File not found: " + path (state untouched), "Error loading: " + Lua's message
  // (unreadable, syntax error, precompiled chunk), "Error executing: " + traceback.
  void run_file(const std::filesystem::path& path);
  // Compiles and runs the text once. Throws "Error compile: " or "Error executing: ".
  void run_script(const std::string& text, int nargs, int nresults);
  // Makes `out` refer to the global function `name` (a real function; callable tables do not
  // count) and returns true; otherwise `out` is nil and the call returns false, or throws
  // "Function not found: " + name when `required`.
  bool get_function(const std::string& name, bool required, LuaRef& out);

  // The form of a path that Lua's narrow-character file functions open: on Linux the path as
  // UTF-8, unchanged. Throws "Can not get full path name: " + path when the path does not exist.
  static std::string fix_script_path(const std::filesystem::path& path);
  // Appends ";<folder>/?.lua" to package.path of the state: the folder itself, or the folder of
  // a file (or of anything that is not a folder). Throws as fix_script_path.
  static void append_path(lua_State* L, std::filesystem::path path);

  // The budget of each run on this engine; starts at kDefaultInstructionBudget.
  uint64_t instruction_budget() const;
  void set_instruction_budget(uint64_t instructions);

  // Debugging dumps on standard output.
  static void print_stack(lua_State* L, int depth);
  static void print_table(lua_State* L, int index, int level, int max_level);

private:
  lua_State* m_state = nullptr;
  InstructionBudget m_budget;
};

// Starts a fresh instruction budget on the state when it belongs to a LuaEngine; any other state
// is left alone. Called by every entry from the program into Lua.
void start_budget(lua_State* L);

// Charges `steps` units of work done inside a library call to the state's budget, as that many
// instructions. False when the budget is spent: the caller then raises kBudgetError, and every
// further instruction of the run fails as well. Always true for a state without a budget.
bool charge_budget(lua_State* L, uint64_t steps);

}  // namespace lua_helper
