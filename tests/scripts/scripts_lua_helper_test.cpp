/*
 * Runs small Lua chunks through LuaEngine and LuaRef and checks the results, error texts and
 * printed output that come back to C++. Each test gets a fresh engine and a temporary folder from
 * the fixture, so a changed global, a removed library or a lowered budget stays within its test.
 * Scripts go in as files or as strings, and values come back through globals or call results.
 * Failures are caught by error_of as text and compared by their beginning or by a part, because
 * paths and line positions vary.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "scripts/lua_helper.h"
#include "support/error_of.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

using lua_helper::LuaEngine;
using lua_helper::LuaRef;
using test_support::error_of;
using test_support::write_file;

// Evaluates a Lua expression in the engine and returns a reference to its value.
LuaRef eval(LuaEngine& engine, const std::string& expr)
{
  // The value travels through a global because a local would be gone once the chunk ends. Only an
  // expression fits after the equals sign, and each call overwrites the same global.
  engine.run_script("__value = " + expr, 0, 0);
  // The reference is taken right after the run, before another eval can assign the global anew.
  return LuaRef::global(engine, "__value");
}

// GoogleTest builds a new object of this class for each test, so tests may freely damage the Lua
// state, for instance by clearing `debug` or by giving _G a metatable.
class LuaEngineTest : public testing::Test
{
protected:
  // Declared before the engine, so it is destroyed after it: the script files outlive the state
  // that ran them.
  test_support::TempFolder folder;
  LuaEngine engine;
};

// One way for a script file to fail. The start and a part of the message are checked separately,
// so the temporary path between them need not be known.
struct LoadCase
{
  // Also the stem of the script's file name: "missing" gives missing.lua, which that row then
  // expects to find in the message.
  const char* name;
  const char* text;      // written to the script file; nullptr: no file
  const char* prefix;    // expected start of the error text
  const char* contains;  // expected part of the error text
};

TEST_F(LuaEngineTest, RunFileReportsEachKindOfFailure)
{
  // The rows follow a file through its stages: finding, parsing, running. The last one raises a
  // table, which has no text of its own, so a placeholder naming the type is expected in its
  // place.
  const LoadCase cases[] = {
      {"missing", nullptr, "File not found: ", "missing.lua"},
      {"syntax", "x = = 1", "Error loading: ", "unexpected symbol"},
      {"runtime", "local function f()\n  error('boom')\nend\nf()\n",
       "Error executing: ", "stack traceback:"},
      {"table_error", "error({})", "Error executing: ", "(error object is a table value)"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.path() / (std::string(c.name) + ".lua");
    // For a null text nothing is written, and the run meets a path that does not exist.
    if (c.text)
      write_file(path, c.text);
    const std::string text = error_of([&] { engine.run_file(path); });
    // rfind with position 0 can match only at the very beginning, so this is a starts-with check
    // that does not search the rest of the text.
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
    EXPECT_NE(text.find(c.contains), std::string::npos) << text;
  }
}

TEST_F(LuaEngineTest, RuntimeErrorCarriesLocationAndTracebackAndPrintsBareMessageOnce)
{
  const auto path = folder.path() / "runtime.lua";
  write_file(path, "local function f()\n  error('boom')\nend\nf()\n");
  // The capture has to surround the run, because the message is printed while the error is being
  // handled, before the exception reaches error_of.
  testing::internal::CaptureStdout();
  const std::string text = error_of([&] { engine.run_file(path); });
  const std::string out = testing::internal::GetCapturedStdout();
  // error('boom') stands on the script's second line, hence the ":2:". The thrown text holds the
  // message and the traceback, while standard output gets the message line alone.
  EXPECT_NE(text.find("runtime.lua:2: boom\nstack traceback:"), std::string::npos) << text;
  // Lua shortens long chunk names from the left, so only the end of the path is certain.
  EXPECT_TRUE(out.ends_with("runtime.lua:2: boom\n")) << out;
  // Equal first and last positions mean a single occurrence. The check above already rules out
  // that both are npos.
  EXPECT_EQ(out.find("boom"), out.rfind("boom")) << out;
}

TEST_F(LuaEngineTest, WithoutDebugLibraryTheBareMessageComesBackAndNothingIsPrinted)
{
  // Has to run before the failing script: the error handling is then left without debug.traceback.
  engine.run_script("debug = nil", 0, 0);
  const auto path = folder.path() / "runtime.lua";
  write_file(path, "error('plain')");
  testing::internal::CaptureStdout();
  const std::string text = error_of([&] { engine.run_file(path); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(text.rfind("Error executing: ", 0), 0u) << text;
  // The text must end with the message itself, which shows that no traceback was added after it.
  EXPECT_TRUE(text.ends_with("runtime.lua:1: plain")) << text;
}

TEST_F(LuaEngineTest, PrecompiledChunkIsRefused)
{
  const auto path = folder.path() / "binary.lua";
  // The engine dumps the bytecode itself, so it matches the linked Lua and is refused for being
  // binary, not for a foreign version. The path is pasted into a single-quoted Lua string, so it
  // must hold no quote or backslash.
  engine.run_script("local f = assert(io.open('" + path.string() +
                        "', 'wb')) f:write(string.dump(function() return 1 end)) f:close()",
                    0, 0);
  const std::string text = error_of([&] { engine.run_file(path); });
  EXPECT_EQ(text.rfind("Error loading: ", 0), 0u) << text;
  EXPECT_NE(text.find("attempt to load a binary chunk"), std::string::npos) << text;
}

TEST_F(LuaEngineTest, RunScriptSeparatesCompileAndRunErrors)
{
  // `local = 1` already fails in the parser, so nothing of the chunk runs. The next chunk parses
  // and fails only when executed, which gives the other prefix.
  EXPECT_EQ(error_of([&] { engine.run_script("local = 1", 0, 0); }).rfind("Error compile: ", 0),
            0u);
  EXPECT_EQ(error_of([&] { engine.run_script("error('x')", 0, 0); }).rfind("Error executing: ", 0),
            0u);
  // The state stays usable after a failure and keeps what earlier chunks defined.
  engine.run_script("kept = 7", 0, 0);
  EXPECT_EQ(
      error_of([&] { engine.run_script("error('again')", 0, 0); }).rfind("Error executing: ", 0),
      0u);
  EXPECT_EQ(LuaRef::global(engine, "kept").cast<int>(), 7);
}

TEST_F(LuaEngineTest, GetFunctionAcceptsOnlyRealFunctions)
{
  // `no` is a false value that is not nil, and `callable` is a table that Lua would let a script
  // call. Neither has the type function, so both must be turned down like a number or an absent
  // name.
  engine.run_script("num = 1; no = false; callable = setmetatable({}, {__call = function() end});"
                    "fn = function() return 1 end",
                    0, 0);
  for (const char* name : {"num", "no", "callable", "absent"}) {
    SCOPED_TRACE(name);
    LuaRef out;
    // Filling `out` with a real function first makes the nil check below meaningful: a failed
    // lookup has to clear the old reference, not leave it in place.
    ASSERT_TRUE(engine.get_function("fn", true, out));
    EXPECT_TRUE(out.is_function());
    EXPECT_FALSE(engine.get_function(name, false, out));
    EXPECT_TRUE(out.is_nil());
    ASSERT_TRUE(engine.get_function("fn", true, out));
    // With true as the second argument the failure is thrown instead of returned, and `out` is
    // cleared in this case too.
    EXPECT_EQ(error_of([&] { engine.get_function(name, true, out); }),
              std::string("Function not found: ") + name);
    EXPECT_TRUE(out.is_nil());
  }
}

TEST_F(LuaEngineTest, GetFunctionSurvivesAFailingGlobalsLookup)
{
  // An absent global now runs __index, which raises. The lookup must still answer as for any
  // absent name, without letting the script's own error text through.
  engine.run_script("setmetatable(_G, {__index = function() error('no globals') end})", 0, 0);
  LuaRef out;
  EXPECT_FALSE(engine.get_function("missing", false, out));
  EXPECT_EQ(error_of([&] { engine.get_function("missing", true, out); }),
            "Function not found: missing");
}

TEST_F(LuaEngineTest, AppendPathAddsTheFolderOfAFileOrTheFolderItself)
{
  const auto file = folder.path() / "mod.lua";
  write_file(file, "return 1");
  const std::string before = LuaRef::global(engine, "package").get("path").cast<std::string>();
  // A file contributes its parent folder and a folder contributes itself, so both calls add the
  // same entry. Repeats are not filtered out, which is why it is expected twice.
  LuaEngine::append_path(engine, file);
  LuaEngine::append_path(engine, folder.path());
  const std::string entry = ";" + folder.path().string() + "/?.lua";
  EXPECT_EQ(LuaRef::global(engine, "package").get("path").cast<std::string>(),
            before + entry + entry);
  // The message names the folder that could not be resolved, not the file that was passed.
  EXPECT_EQ(error_of([&] { LuaEngine::append_path(engine, folder.path() / "none" / "x.lua"); }),
            "Can not get full path name: " + (folder.path() / "none").string());
}

TEST_F(LuaEngineTest, ScriptsRequireCompanionsFromTheirFolder)
{
  std::filesystem::create_directories(folder.path() / "sub");
  write_file(folder.path() / "helper.lua", "HELPER = 'h'");
  write_file(folder.path() / "sub" / "inner.lua", "return 'inner'");
  // `require` turns the dot in 'sub.inner' into a folder separator, so the entry ending in
  // "/?.lua" leads to sub/inner.lua. helper.lua returns nothing and is seen only through the
  // global it sets.
  write_file(folder.path() / "main.lua", "require 'helper'; INNER = require 'sub.inner'");
  // Must come before the run, since `require` searches package.path at the moment it is called.
  LuaEngine::append_path(engine, folder.path() / "main.lua");
  engine.run_file(folder.path() / "main.lua");
  EXPECT_EQ(LuaRef::global(engine, "HELPER").cast<std::string>(), "h");
  EXPECT_EQ(LuaRef::global(engine, "INNER").cast<std::string>(), "inner");
}

TEST_F(LuaEngineTest, FixScriptPathKeepsExistingPathsAndRefusesMissingOnes)
{
  // The non-ASCII name checks that the path stays intact both when it is resolved and when the
  // file is opened. The run has no check of its own: an exception would fail the test.
  const auto file = folder.path() / "Глубина.lua";
  write_file(file, "x = 1");
  EXPECT_EQ(LuaEngine::fix_script_path(file), file.string());
  engine.run_file(file);
  EXPECT_EQ(error_of([&] { LuaEngine::fix_script_path(folder.path() / "nope"); }),
            "Can not get full path name: " + (folder.path() / "nope").string());
}

// --- the binding layer ---

struct IntCase
{
  const char* expr;
  const char* error;  // nullptr: converts to `value`
  // Read only for rows without an error; the failing rows carry 0 as a filler.
  int value;
};

TEST_F(LuaEngineTest, IntegerCastsCheckTypeExactnessAndRange)
{
  // A wrong type gives kCastError, even for '42', which Lua arithmetic would accept. A number that
  // is not exactly an int gives kIntegerError: 42.0 passes, 42.5 has a fraction, and 2147483648 is
  // one above INT_MAX. NaN and the infinities count as numbers, so they belong to the second
  // group.
  const IntCase cases[] = {
      {"42", nullptr, 42},
      {"42.0", nullptr, 42},
      {"-2147483648", nullptr, INT_MIN},
      {"2147483647.0", nullptr, INT_MAX},
      {"'42'", LuaRef::kCastError, 0},
      {"nil", LuaRef::kCastError, 0},
      {"{}", LuaRef::kCastError, 0},
      {"true", LuaRef::kCastError, 0},
      {"42.5", LuaRef::kIntegerError, 0},
      {"2147483648", LuaRef::kIntegerError, 0},
      {"-2147483649.0", LuaRef::kIntegerError, 0},
      {"0/0", LuaRef::kIntegerError, 0},
      {"math.huge", LuaRef::kIntegerError, 0},
      {"-math.huge", LuaRef::kIntegerError, 0},
      {"2^63", LuaRef::kIntegerError, 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.expr);
    const LuaRef v = eval(engine, c.expr);
    if (c.error)
      EXPECT_EQ(error_of([&] { v.cast<int>(); }), c.error);
    else
      EXPECT_EQ(v.cast<int>(), c.value);
  }
  // The ^ operator yields a float in Lua, so this is a float holding exactly 9007199254740992.
  // 2^63 below is one more than the largest long long, and the limit must be caught before
  // converting, since such a conversion is undefined in C++.
  EXPECT_EQ(eval(engine, "2^53").cast<long long>(), 9007199254740992LL);
  EXPECT_EQ(error_of([&] { eval(engine, "2^63").cast<long long>(); }), LuaRef::kIntegerError);
}

TEST_F(LuaEngineTest, FloatingCastsCheckTypeAndRange)
{
  EXPECT_FLOAT_EQ(eval(engine, "1.5").cast<float>(), 1.5f);
  EXPECT_FLOAT_EQ(eval(engine, "-7").cast<float>(), -7.0f);
  // 1e39 is finite as a Lua number but above the largest float, about 3.4e38. NaN and infinity are
  // refused with the same error.
  EXPECT_EQ(error_of([&] { eval(engine, "1e39").cast<float>(); }), LuaRef::kFloatError);
  EXPECT_EQ(error_of([&] { eval(engine, "0/0").cast<float>(); }), LuaRef::kFloatError);
  EXPECT_EQ(error_of([&] { eval(engine, "math.huge").cast<float>(); }), LuaRef::kFloatError);
  EXPECT_EQ(error_of([&] { eval(engine, "'1.5'").cast<float>(); }), LuaRef::kCastError);
  EXPECT_DOUBLE_EQ(eval(engine, "1e300").cast<double>(), 1e300);
  EXPECT_EQ(error_of([&] { eval(engine, "{}").cast<double>(); }), LuaRef::kCastError);
}

TEST_F(LuaEngineTest, StringCastsTakeStringsAndNumbersOnly)
{
  // The explicit length 3 is needed on the C++ side, as a plain literal would end at the zero
  // byte. The cast has to carry the zero through as well.
  EXPECT_EQ(eval(engine, "'a\\0b'").cast<std::string>(), std::string("a\0b", 3));
  EXPECT_EQ(eval(engine, "12").cast<std::string>(), "12");
  EXPECT_EQ(error_of([&] { eval(engine, "{}").cast<std::string>(); }), LuaRef::kCastError);
  EXPECT_EQ(error_of([&] { eval(engine, "nil").cast<std::string>(); }), LuaRef::kCastError);
  // Casting a number to text leaves the Lua value a number.
  const LuaRef n = eval(engine, "12");
  n.cast<std::string>();
  EXPECT_TRUE(n.is_number());
}

TEST_F(LuaEngineTest, BuiltTablesReachScriptsWithTheirFields)
{
  // Folds the table into one string: two appended items give length 2 and "b" at index 2, since
  // Lua counts from 1, and math.type tells that the C++ int arrived as an integer, not a float.
  engine.run_script("function describe(t) return t.name .. ':' .. t.n .. ':' .. #t.list .. ':' .. "
                    "t.list[2] .. ':' .."
                    " tostring(t.flag) .. ':' .. math.type(t.n) .. ':' .. t.x end",
                    0, 0);
  LuaRef list = LuaRef::new_table(engine);
  list.append(std::string("a")).append(std::string("b"));
  LuaRef t = LuaRef::new_table(engine);
  t.set("name", "ch").set("n", 3).set("flag", true).set("list", list).set("x", 0.5);
  LuaRef fn;
  ASSERT_TRUE(engine.get_function("describe", true, fn));
  const auto result = fn.call({t});
  // A failing call does not throw but shows in wasOk, so the message is printed before the results
  // are touched.
  ASSERT_TRUE(result.wasOk()) << result.errorMessage();
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].cast<std::string>(), "ch:3:2:b:true:integer:0.5");
}

TEST_F(LuaEngineTest, ScriptErrorsInReadsAndCallsBecomeExceptionsOrFailedResults)
{
  // Each metamethod raises its own text, so a check cannot pass on another operation's error.
  // Reads, lengths and text conversion can all run script code, and a Lua error outside a
  // protected call would abort the process.
  engine.run_script("bad = setmetatable({}, {__index = function() error('index fails') end,"
                    " __len = function() error('len fails') end,"
                    " __tostring = function() error('tostring fails') end})",
                    0, 0);
  const LuaRef bad = LuaRef::global(engine, "bad");
  EXPECT_NE(error_of([&] { bad.get("x"); }).find("index fails"), std::string::npos);
  EXPECT_NE(error_of([&] { bad.get(1); }).find("index fails"), std::string::npos);
  EXPECT_NE(error_of([&] { bad.length(); }).find("len fails"), std::string::npos);
  EXPECT_NE(error_of([&] { bad.tostring(); }).find("tostring fails"), std::string::npos);
  // Indexing a number is a Lua error too, not a crash.
  EXPECT_NE(error_of([&] { eval(engine, "5").get("field"); }).find("attempt to index"),
            std::string::npos);
  LuaRef key, value;
  EXPECT_NE(error_of([&] { eval(engine, "5").next(key, value); }).find("table expected"),
            std::string::npos);

  // Calls differ from reads: the error stays in the result object and nothing is thrown, even when
  // the value is no function.
  const auto raised = eval(engine, "function() error({}) end").call();
  EXPECT_FALSE(raised.wasOk());
  EXPECT_EQ(raised.errorMessage(), "(error object is a table value)");
  const auto not_callable = eval(engine, "nil").call();
  EXPECT_FALSE(not_callable.wasOk());
  EXPECT_NE(not_callable.errorMessage().find("attempt to call a nil value"), std::string::npos);
}

// A script that never returns ends in a script error at every way into Lua, also from inside a
// pcall of its own or a coroutine; the next run gets a fresh budget.
TEST_F(LuaEngineTest, ARunPastTheInstructionBudgetIsAScriptError)
{
  // Small, so that endless loops end quickly. The count has to restart with each run: the loops
  // below use theirs up, and the sums at the end must still finish.
  engine.set_instruction_budget(100'000);
  const std::string budget = LuaEngine::kBudgetError;
  // A single budget error would not do. In the second row a pcall swallows the first error and the
  // script loops on, and in the third each inner error is swallowed again and again. The coroutine
  // runs on a Lua thread of its own, and the tail call loops without growing the stack, so no
  // stack overflow would end it.
  const char* const loops[] = {
      "while true do end",
      "pcall(function() while true do end end) while true do end",
      "while true do pcall(function() while true do end end) end",
      "coroutine.wrap(function() while true do end end)()",
      "local function f() return f() end f()",
  };
  for (const char* loop : loops) {
    const std::string text = error_of([&] { engine.run_script(loop, 0, 0); });
    EXPECT_EQ(text.rfind("Error executing: ", 0), 0u) << loop << ": " << text;
    EXPECT_NE(text.find(budget), std::string::npos) << loop << ": " << text;
  }

  const auto path = folder.path() / "loop.lua";
  write_file(path, "x = 0\nwhile true do x = x + 1 end\n");
  EXPECT_NE(error_of([&] { engine.run_file(path); }).find(budget), std::string::npos);

  // Defining the function costs almost nothing. The loop starts only in the call from C++, which
  // therefore has to apply the budget itself.
  engine.run_script("function spin() while true do end end", 0, 0);
  const auto spun = LuaRef::global(engine, "spin").call();
  EXPECT_FALSE(spun.wasOk());
  EXPECT_NE(spun.errorMessage().find(budget), std::string::npos);

  // A mere field read enters Lua here through __index, so it needs the limit too.
  engine.run_script("looping = setmetatable({}, {__index = function() while true do end end})", 0,
                    0);
  EXPECT_NE(error_of([&] { LuaRef::global(engine, "looping").get("x"); }).find(budget),
            std::string::npos);

  // Work within the budget runs, run after run.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(eval(engine, "(function() local n = 0 for i = 1, 5000 do n = n + i end return n "
                           "end)()")
                  .cast<long long>(),
              12502500);
}

TEST_F(LuaEngineTest, CallsKeepAllResultsAndLengthsHonourMetamethods)
{
  const auto result =
      eval(engine, "function(a, b) return a + b, nil, 'x' end")
          .call({lua_helper::make_ref(engine, 2LL), lua_helper::make_ref(engine, 3LL)});
  ASSERT_TRUE(result.wasOk());
  // The nil in the middle counts as a result, so the size is 3 and the last value keeps its place.
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].cast<int>(), 5);
  EXPECT_TRUE(result[1].is_nil());
  EXPECT_EQ(result[2].cast<std::string>(), "x");
  EXPECT_EQ(eval(engine, "setmetatable({}, {__len = function() return 4 end})").length(), 4);
  EXPECT_EQ(error_of([&] {
              eval(engine, "setmetatable({}, {__len = function() return 'x' end})").length();
            }),
            LuaRef::kCastError);
  EXPECT_EQ(eval(engine, "{1, 2, 3}").get(2).cast<int>(), 2);
  EXPECT_EQ(eval(engine, "setmetatable({}, {__tostring = function() return 'T' end})").tostring(),
            "T");
}

TEST_F(LuaEngineTest, TraversalVisitsEveryEntry)
{
  const LuaRef t = eval(engine, "{10, 20, 30}");
  // The empty key starts the traversal, and each call replaces it with the key it reached, so the
  // loop must not change it.
  LuaRef key, value;
  int sum = 0, count = 0;
  while (t.next(key, value)) {
    sum += value.cast<int>();
    ++count;
  }
  // The count backs up the sum: 20 visited three times would give 60 as well.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(sum, 60);
}

TEST_F(LuaEngineTest, StackDumpShowsEachSlot)
{
  lua_State* L = engine;
  engine.run_script("return 1", 0, 0);  // leaves the message handler at slot 1
  // Leaves the table above the handler, so the dump has a function slot and a table slot whose
  // field it lists.
  eval(engine, "{a = 'x'}").push();
  testing::internal::CaptureStdout();
  LuaEngine::print_stack(L, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Stack Dump"), std::string::npos);
  EXPECT_NE(out.find("table:"), std::string::npos);
  EXPECT_NE(out.find("[a] = [x]"), std::string::npos);
  EXPECT_NE(out.find("function"), std::string::npos);
}

}  // namespace
