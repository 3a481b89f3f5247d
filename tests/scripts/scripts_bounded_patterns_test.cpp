// The budgeted pattern functions of a script engine: the same results and errors as Lua's own
// string library on a table of calls, a budget error (not a hang) for patterns that backtrack
// without end, and the libraries each kind of engine opens.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <lua.hpp>

#include "scripts/lua_helper.h"
#include "support/temp_folder.h"

namespace {

using lua_helper::LuaEngine;

// Lua code that writes every result of a call, with its type, on one line; an error becomes
// "error:" and its message.
const char* const kSerialise = R"(
function __show(ok, ...)
  if not ok then return "error:" .. tostring(...) end
  local t = table.pack(...)
  local out = {}
  for i = 1, t.n do out[#out + 1] = math.type(t[i]) or type(t[i]); out[#out + 1] = tostring(t[i]) end
  return table.concat(out, "|")
end
)";

// Runs `expr` in `L` inside a pcall and returns its results as __show writes them.
std::string evaluate(lua_State* L, const std::string& expr)
{
  // pcall puts its success flag in front of the results, which is the `ok` that __show takes
  // first. string.find('hello world', 'o w') thus comes back as "integer|5|integer|7". The types
  // are part of the text, so an integer returned as a float is a difference too.
  const std::string code = "return __show(pcall(function() return " + expr + " end))";
  // Errors raised by the expression itself are caught by the pcall inside the chunk. This branch
  // is for a chunk that does not compile, or for a state where __show was not defined.
  if (luaL_dostring(L, code.c_str()) != LUA_OK) {
    std::string text = std::string("chunk failed: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  // The text is copied before the pop, because the pointer belongs to a Lua string that may be
  // collected once it is off the stack.
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

// A state with Lua's own string library, as the reference.
class Reference
{
public:
  // Each state has its own globals, so __show has to be defined here as well as in the engine
  // under test.
  Reference() : m_state(luaL_newstate())
  {
    luaL_openlibs(m_state);
    luaL_dostring(m_state, kSerialise);
  }
  ~Reference() { lua_close(m_state); }
  // The destructor closes the state, so a copy would close the same one twice.
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  // The state stays owned by this object and must not be used after it.
  lua_State* state() const { return m_state; }

private:
  lua_State* m_state;
};

// Expected values are computed by the linked Lua at run time and not written down, so the table
// needs only calls. Error messages are compared in the same way as results.
TEST(BoundedPatterns, GiveWhatLuasOwnFunctionsGive)
{
  // Each entry is a Lua expression, so a backslash meant for Lua is doubled here. Many entries sit
  // on a limit: an empty pattern at position 6 of the five-letter 'hello' matches as 6, 5, while
  // at position 10 it gives nil. 33 captures exceed Lua's 32, and 300 optional items in a row
  // recurse too deep for its matcher.
  const char* const calls[] = {
      // find: plain and patterned, starts, anchors, captures
      "string.find('hello world', 'o w')",
      "string.find('hello world', 'o', 6)",
      "string.find('hello world', 'l+')",
      "string.find('hello', 'l', -2)",
      "string.find('hello', 'h', -100)",
      "string.find('hello', '', 10)",
      "string.find('hello', '', 6)",
      "string.find('hello', 'xyz', 0)",
      "string.find('a.b', '.', 1, true)",
      "string.find('a+b', '+', 1, true)",
      "string.find('a\\0b', '\\0b')",
      "string.find('THE (quick) fox', '%((%a+)%)')",
      "string.find('key = value', '(%w+)%s*=%s*(%w+)')",
      "string.find('abc', '(a)(b)(c)')",
      "string.find('hello', '^l')",
      "string.find('hello', '^h()')",
      "string.find(12345, 3)",
      // match: classes, sets, quantifiers, anchors, captures, %b, %f, back-references
      "string.match('  trim me  ', '^%s*(.-)%s*$')",
      "string.match('2024-01-15', '(%d+)-(%d+)-(%d+)')",
      "string.match('hello', '()ll()')",
      "string.match('[[nested]] x', '%b[]')",
      "string.match('f(a(b)c)d', '%b()')",
      "string.match('f(a(b c', '%b()')",
      "string.match('THE (quick) fox', '%f[%a]%a+', 5)",
      "string.match('hello', '%f[%l]')",
      "string.match('hello', '(h)(e)(l)(l)(o)')",
      "string.match('abcabc', '(abc)%1')",
      "string.match('abcabd', '(abc)%1')",
      "string.match('x = 1', '^(%w+)')",
      "string.match('x', 'x$')",
      "string.match('x$y', '$y')",
      "string.match('aaa', 'a-b')",
      "string.match('aaab', 'a-b')",
      "string.match('aaab', 'a*')",
      "string.match('baaa', 'a+')",
      "string.match('color colour', 'colou?r', 3)",
      "string.match('ab]c', '[]]')",
      "string.match('a^b', '[%^]')",
      "string.match('a^b', '[^a]+')",
      "string.match('a-z', '[a%-z]+')",
      "string.match('x-y', '[x-]+')",
      "string.match('A1_b!', '[%w_]+')",
      "string.match('AbC dE', '[%u%s]+')",
      "string.match('tab\\there', '%c')",
      "string.match('a b', '%S+$')",
      "string.match('3.5e+2', '^[+-]?%d+%.?%d*[eE]?[+-]?%d*$')",
      "string.match('\\200\\201x', '[\\128-\\255]+')",
      "string.match('hello', '.-(l+)(.*)')",
      "string.match('abc', 'b', 0)",
      "string.match('abc', 'b', 5)",
      "string.match(('a'):rep(40), ('a?'):rep(20) .. ('a'):rep(20))",
      "string.match('x', '%g')",
      "string.match(' ', '%P')",
      // failures, worded as Lua words them
      "string.find('abc', '[a-')",
      "string.find('abc', '%')",
      "string.find('abc', '(')",
      "string.find('abc', ')')",
      "string.find('abc', '%b')",
      "string.find('abc', '%ba')",
      "string.find('abc', '%f')",
      "string.find('abc', '%fa')",
      "string.match('abc', '%1')",
      "string.match('abc', '(a%1)')",
      "string.match('abc', '%0')",
      "string.match('abc', string.rep('()', 33))",
      "string.match(('a'):rep(300), ('a?'):rep(300))",
      "string.find()",
      "string.find('a', {})",
      // gmatch
      "(function() local t = {} for k, v in string.gmatch('a=1, b=2, c=3', '(%w+)=(%w+)') do "
      "t[#t+1] = k .. v end return table.concat(t, ';') end)()",
      "(function() local t = {} for w in string.gmatch('one two  three', '%a*') do "
      "t[#t+1] = '<' .. w .. '>' end return table.concat(t) end)()",
      "(function() local t = {} for w in string.gmatch('^hello', '^h') do t[#t+1] = w end "
      "return #t end)()",
      "(function() local t = {} for p in string.gmatch('abc', '()') do t[#t+1] = p end "
      "return table.concat(t, ',') end)()",
      "(function() local t = {} for w in string.gmatch('abcabc', 'b', 3) do t[#t+1] = w end "
      "return #t end)()",
      "(function() local t = {} for w in string.gmatch('abc', '.', -1) do t[#t+1] = w end "
      "return table.concat(t) end)()",
      "(function() local t = {} for w in string.gmatch('abc', '.', 10) do t[#t+1] = w end "
      "return #t end)()",
      "(function() local t = {} for a, b in ('k1=v1;k2=v2'):gmatch('(%w+)=(%w+)') do "
      "t[#t+1] = a .. b end return table.concat(t) end)()",
      // gsub: string, table and function replacements, counts, anchors, empty matches
      "string.gsub('hello world', 'o', '0')",
      "string.gsub('hello world', 'o', '0', 1)",
      "string.gsub('hello', '', '-')",
      "string.gsub('abc', '%w', '%0%0')",
      "string.gsub('abc', '(%w)', '%1-')",
      "string.gsub('abc', '%w', '%1')",
      "string.gsub('abc', '%w', '%2')",
      "string.gsub('abc', '%w', '%%')",
      "string.gsub('abc', '%w', '%x')",
      "string.gsub('abc', '%w', 'x%')",
      "string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})",
      "string.gsub('$name is $x', '%$(%w+)', {name = 'Ann'})",
      "string.gsub('abc', '%w', function(c) return c:upper() end)",
      "string.gsub('abc', '%w', function(c) if c == 'b' then return false end return 1 end)",
      "string.gsub('abc', '%w', function() return {} end)",
      "string.gsub('abc', '()b()', '%1|%2')",
      "string.gsub('hello world', '^h', 'H')",
      "string.gsub('hello world', 'x*', '-')",
      "string.gsub('abc', 'b', 5)",
      "string.gsub('abc', 'b')",
      "string.gsub('a,b,,c', ',', ';', 0)",
      "string.gsub('a,b,,c', ',', ';', -1)",
      "string.gsub(\"it's <b>\", \"[\\\">/<'&]\", {[\"'\"] = '&#39;', ['<'] = '&lt;'})",
      "('x'):rep(3):gsub('x', 'y')",
      "string.gsub('abc', '.', {a = 1, b = true})",
      "string.gsub('abc', '.', {a = 1, b = true, c = false})",
      "string.gsub('hello', 'l+', function(s) return #s end)",
      "string.gsub('', '', 'x')",
      "string.gsub('abc', '$', '!')",
  };
  // One state and one engine serve the whole table. The entries keep their variables local, so no
  // call depends on those before it.
  Reference reference;
  LuaEngine engine;
  luaL_dostring(engine, kSerialise);
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    // The same text is evaluated on both sides, and the reference result is the expected one.
    const std::string expected = evaluate(reference.state(), call);
    EXPECT_EQ(evaluate(engine, call), expected);
  }
}

// Patterns that backtrack over a long subject inside one library call end with the budget
// error, as a loop in the script would; a pcall around the call does not let the script go on.
TEST(BoundedPatterns, WorkPastTheBudgetEndsTheScript)
{
  // Each script needs far more steps than the budget. The plain find compares about 200,000 equal
  // letters at each of 200,000 starts before it meets the missing 'b', some 4 * 10^10 comparisons.
  // For '%b()' each of the 30,000 open brackets is followed to the end, about 4.5 * 10^8 steps. In
  // the last script a pcall that swallowed the error would let it return 'went on'.
  const char* const scripts[] = {
      "return string.rep('a', 3000):find('.-.-.-.-.-b')",
      "return string.rep('a', 3000):match('(.-)(.-)(.-)(.-)b')",
      "return string.rep('a', 3000):gsub('a*a*a*a*b', 'x')",
      "for w in string.rep('a', 3000):gmatch('.-.-.-.-b') do end",
      "return string.rep('ab', 2000):gsub('(.-)(.-)(.-)(.-)c', '')",
      "return string.rep('a', 400000):find(string.rep('a', 200000) .. 'b', 1, true)",
      "return string.rep('(', 30000):gsub('%b()', '')",
      "pcall(string.find, string.rep('a', 3000), '.-.-.-.-.-b') return 'went on'",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    // A new engine for each script keeps a run that was broken off from touching the next one.
    LuaEngine engine(LuaEngine::Libraries::compute);
    // The budget has to be in place before run_script starts.
    engine.set_instruction_budget(20'000'000);
    // Stays as it is when the script returns normally, so the check below fails and prints it.
    std::string text = "<no error>";
    try {
      engine.run_script(script, 0, 0);
    } catch (const std::runtime_error& e) {
      text = e.what();
    }
    // The budget message is searched for and not compared whole, so text around it does not
    // matter.
    EXPECT_NE(text.find(LuaEngine::kBudgetError), std::string::npos) << text;
  }
}

// Matching work counts against the budget of the run, and the next run starts afresh.
TEST(BoundedPatterns, MatchingWithinTheBudgetRunsEveryTime)
{
  // The engine is kept across the three runs on purpose: if spent work were carried over, they
  // would all draw on a single allowance of 5,000,000.
  LuaEngine engine(LuaEngine::Libraries::compute);
  engine.set_instruction_budget(5'000'000);
  // The subject is 13 characters repeated 2000 times, 26,000 in all, with one pair and one
  // semicolon in each piece. The counts of 2000 inside the script make sure that the matching was
  // really done and not cut short.
  for (int run = 0; run < 3; ++run)
    EXPECT_NO_THROW(
        engine.run_script("local s = string.rep('key = value; ', 2000) "
                          "local n = 0 for k, v in s:gmatch('(%w+)%s*=%s*(%w+)') do n = n + 1 end "
                          "assert(n == 2000) assert(select(2, s:gsub(';', ',')) == 2000)",
                          0, 0))
        << run;
}

TEST(EngineLibraries, EachKindOpensWhatItsScriptsNeed)
{
  // One Lua expression and whether it must be true in each of the three kinds of engine.
  struct Probe
  {
    const char* expr;
    bool compute, report, all;
  };
  // The package rows index the package table, so it has to exist in a compute engine too: without
  // it they would give an error text and not "boolean|false". There loadlib is absent, cpath is
  // the empty string and the third searcher, Lua's one for C libraries, is gone, while require
  // stays.
  const Probe probes[] = {
      {"string and table and math and utf8 and coroutine", true, true, true},
      {"require ~= nil", true, true, true},
      {"io", false, true, true},
      {"os", false, true, true},
      {"debug", false, false, true},
      {"package.loadlib", false, true, true},
      {"package.cpath ~= ''", false, true, true},
      {"package.searchers[3]", false, true, true},
  };
  for (const auto kind :
       {LuaEngine::Libraries::compute, LuaEngine::Libraries::report, LuaEngine::Libraries::all}) {
    LuaEngine engine(kind);
    // __show itself needs only basic functions, table and math, so it works in the most restricted
    // kind.
    luaL_dostring(engine, kSerialise);
    for (const Probe& probe : probes) {
      // Picks the column of the table that belongs to this kind.
      const bool expected = kind == LuaEngine::Libraries::compute  ? probe.compute
                            : kind == LuaEngine::Libraries::report ? probe.report
                                                                   : probe.all;
      SCOPED_TRACE(std::string(probe.expr) + " in kind " + std::to_string(int(kind)));
      // The double "not" turns a table or function into true and nil into false, so no address
      // gets into the text. The brackets make it cover a whole "and" chain.
      const std::string shown = evaluate(engine, std::string("not not (") + probe.expr + ")");
      EXPECT_EQ(shown, expected ? "boolean|true" : "boolean|false");
    }
  }
}

// A computing script still requires its Lua companions from its folder, but no C module.
TEST(EngineLibraries, ComputeEnginesRequireLuaFilesOnly)
{
  test_support::TempFolder folder;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // engine reads it.
  std::ofstream(folder.path() / "Helper.lua") << "return {answer = 42}";
  // The results go into globals so that they can be read after the run. The pcall keeps the
  // failing require from ending the script.
  std::ofstream(folder.path() / "Main.lua") << "answer = require('Helper').answer\n"
                                               "c_ok, c_error = pcall(require, 'lfs')\n";
  LuaEngine engine(LuaEngine::Libraries::compute);
  // Must come before run_file, because require looks along the path at the moment Main.lua calls
  // it.
  LuaEngine::append_path(engine, folder.path());
  engine.run_file(folder.path() / "Main.lua");
  luaL_dostring(engine, kSerialise);
  EXPECT_EQ(evaluate(engine, "answer"), "integer|42");
  EXPECT_EQ(evaluate(engine, "c_ok"), "boolean|false");
  // Lua names every place it looked: Lua files, and no shared object.
  const std::string error = evaluate(engine, "c_error");
  // The failed require lists the files it tried. "lfs.lua" shows that the Lua searcher ran, and
  // the absence of ".so" that no C library was looked for.
  EXPECT_NE(error.find("lfs.lua"), std::string::npos) << error;
  EXPECT_EQ(error.find(".so"), std::string::npos) << error;
}

}  // namespace
