#pragma once

struct lua_State;

namespace lua_helper {

// Replaces string.find, string.match, string.gmatch and string.gsub of the state (and so the
// string methods, whose metatable indexes the same table) with versions that charge their work to
// the engine's instruction budget (charge_budget). Lua's own pattern matcher backtracks inside one
// library call, where the instruction count hook never fires: a pattern such as ".-.-.-.-.-b" over
// a few thousand characters runs for hours. These versions match what the Lua reference manual
// describes (classes, sets, the four quantifiers, anchors, captures and position captures,
// back-references, %b and %f; plain find; gsub with a string, table or function; gmatch with its
// start), step by step, and end the script with the budget error when its work runs out. The
// string library must be open.
void install_bounded_patterns(lua_State* L);

}  // namespace lua_helper
