/*
 * Runs the script adapters against the default Lua scripts and against small scripts written in
 * the tests, checking what reaches Lua, how its results convert to C++ values and what a failure
 * leaves behind. A script is loaded first and called afterwards; a later load replaces it, and a
 * failed load leaves the adapter empty. Scripts that need a neighbour through require are loaded
 * from a folder that holds both. Failures surface as exceptions read through error_of, except that
 * the selection adapter reports a failed call to its callback and answers with the text Error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "scripts/get_channel_hws_desc.h"
#include "scripts/get_depth_ruler_script.h"
#include "scripts/get_depth_script.h"
#include "scripts/get_selection_desc.h"
#include "scripts/notebook_report.h"
#include "support/channel_builder.h"
#include "support/error_of.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

using Sample = quorvex_data_lib::Ultrasound::Sample;
using Ground = quorvex_data_lib::Ultrasound::Ground;
using test_support::error_of;
using test_support::write_file;

// Without QUORVEX_SOURCE_DIR the path is relative to the working directory, so the tests must then
// run from the folder that contains resources.
std::filesystem::path default_scripts()
{
  const char* root = std::getenv("QUORVEX_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "resources" / "scripts";
}

// The two angles are all the depth scripts see of a channel.
data::Channel channel(int alpha, int gamma)
{
  return test_support::ChannelBuilder(0, 0).alpha(alpha).gamma(gamma);
}

// --- depth ---

struct DepthCase
{
  int alpha, gamma, delay;
  // Empty where the script must give no depth for this angle and delay.
  std::optional<int> depth;
};

// Each row fixes one branch of the default script by its angles and delay. The script's result is
// rounded to the nearest integer, for example 36.12 to 36 and 187.5 to 188.
TEST(GetDepthDefault, FollowsTheChannelTable)
{
  scripts::GetDepth script;
  script.Load(default_scripts() / "GetDepth.lua");
  const DepthCase cases[] = {
      {0, 0, 10, 30},     // 29.5 rounds away from zero
      {-70, 0, 100, 56},  // absolute angle
      {58, 34, 150, std::nullopt},
      {58, 34, 42, 36},   // 36.12
      {58, 34, 73, 3},    // 3.34
      {58, 34, 100, 25},  // twice reflected: 27 * 0.86 + 2
      {70, 14, 100, 24},  // once reflected: 40 - 28 * 0.56
      {42, 0, -1, std::nullopt},
      {42, 0, 150, 188},  // 1.25 * 150 = 187.5
      {42, 0, 200, 111},  // (200 - 73) * 0.86 + 2
      {42, 0, 301, std::nullopt},
      {45, 0, 100, 121},  // 45 degrees use the 42 degree row
      {30, 0, 10, std::nullopt},
  };
  for (const DepthCase& c : cases) {
    // The loop goes on after a mismatch, so the trace is what tells which row failed.
    SCOPED_TRACE(testing::Message() << c.alpha << "/" << c.gamma << " delay " << c.delay);
    EXPECT_EQ(script.Call(channel(c.alpha, c.gamma), c.delay), c.depth);
  }
}

struct ResultCase
{
  // It is pasted between the function head and its end, so it may use ch and delay.
  const char* body;  // the body of GetDepth
  std::optional<int> depth;
};

TEST(GetDepthScript, OnlyOneFiniteNumberInRangeIsADepth)
{
  // Halves round away from zero in both directions. The sum is 7 + 40 = 47 from the channel and
  // delay passed below. The string '12' is not converted, two results do not count as one, and
  // 1e10 is finite but too large for a 32-bit int.
  const ResultCase cases[] = {
      {"return 2.5", 3},
      {"return -2.5", -3},
      {"return ch.alpha + delay", 47},
      {"return 1, 2", std::nullopt},
      {"return '12'", std::nullopt},
      {"return nil", std::nullopt},
      {"return", std::nullopt},
      {"return 0/0", std::nullopt},
      {"return math.huge", std::nullopt},
      {"return 1e10", std::nullopt},
      {"return {}", std::nullopt},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.body);
    scripts::GetDepth script;
    script.LoadStr(std::string("function GetDepth(ch, delay) ") + c.body + " end");
    EXPECT_EQ(script.Call(channel(7, 0), 40), c.depth);
  }
}

// The adapter keeps an answer per (alpha, gamma, delay) until a script is loaded again; a script
// that counts its runs shows which calls reached it. Errors are not kept.
TEST(GetDepthScript, AnAnswerIsKeptPerChannelAngleAndDelayUntilTheNextLoad)
{
  scripts::GetDepth script;
  // The script returns its own run number, so a repeated number means the answer came from the
  // adapter and a new one means Lua ran. Loading the text sets n back to 0.
  const char* const counting = "n = 0 function GetDepth(ch, delay) n = n + 1 return n end";
  script.LoadStr(counting);
  EXPECT_EQ(script.Call(channel(70, 0), 40), 1);
  EXPECT_EQ(script.Call(channel(70, 0), 40), 1);
  EXPECT_EQ(script.Call(channel(70, 0), 41), 2);
  EXPECT_EQ(script.Call(channel(70, 14), 40), 3);
  EXPECT_EQ(script.Call(channel(58, 0), 40), 4);
  // Three other keys were asked since this one was stored as 2, and it is still kept.
  EXPECT_EQ(script.Call(channel(70, 0), 41), 2);
  // No answer is an answer too.
  script.LoadStr("n = 0 function GetDepth(ch, delay) n = n + 1 if n == 1 then return nil end "
                 "return n end");
  // The first run returns nil and the second would return 2, so a second empty answer shows that
  // the first was kept. Delay 41 is then only the second run.
  EXPECT_EQ(script.Call(channel(70, 0), 40), std::nullopt);
  EXPECT_EQ(script.Call(channel(70, 0), 40), std::nullopt);
  EXPECT_EQ(script.Call(channel(70, 0), 41), 2);
  // A new load starts afresh, even with the same text.
  script.LoadStr(counting);
  // The script before stored 2 for this same key, so 1 shows that both the kept answers and the
  // Lua state were replaced.
  EXPECT_EQ(script.Call(channel(70, 0), 41), 1);
  script.LoadStr(counting);
  EXPECT_EQ(script.Call(channel(70, 0), 41), 1);
  // A call that failed runs again.
  script.LoadStr("n = 0 function GetDepth(ch, delay) n = n + 1 if n == 1 then error('first', 0) "
                 "end return n end");
  // Level 0 in the Lua error call leaves out the source position, so the message can be compared
  // in full.
  EXPECT_EQ(error_of([&] { script.Call(channel(0, 0), 5); }), "get_depth::Script error: first");
  EXPECT_EQ(script.Call(channel(0, 0), 5), 2);
  // A full set of answers is dropped whole, and the script asked again.
  script.LoadStr(counting);
  // Each delay is a new key, so delay d is answered by run d + 1.
  for (int delay = 0; delay < 5000; ++delay)
    ASSERT_EQ(script.Call(channel(0, 0), delay), delay + 1);
  // Delay 0 was first answered with 1, so 5001 means its answer was dropped. Delay 4999 still
  // gives 5000 without a new run, so the drop took place before that answer was stored.
  EXPECT_EQ(script.Call(channel(0, 0), 0), 5001);
  EXPECT_EQ(script.Call(channel(0, 0), 4999), 5000);
}

TEST(GetDepthScript, ScriptErrorsCarryTheirMessage)
{
  scripts::GetDepth script;
  // One script covers both kinds of error value: a positive delay raises a string, and delay 0
  // raises a table, which has no text of its own and is described by its type.
  script.LoadStr(
      "function GetDepth(ch, delay) if delay > 0 then error('deep', 0) end error({}) end");
  EXPECT_EQ(error_of([&] { script.Call(channel(0, 0), 1); }), "get_depth::Script error: deep");
  EXPECT_EQ(error_of([&] { script.Call(channel(0, 0), 0); }),
            "get_depth::Script error: (error object is a table value)");
}

TEST(GetDepthScript, AFailedLoadLeavesTheAdapterEmpty)
{
  scripts::GetDepth script;
  script.LoadStr("function GetDepth() return 1 end");
  ASSERT_EQ(script.Call(channel(0, 0), 0), 1);
  // This text compiles and runs but defines no GetDepth, so the load fails only when the function
  // is looked up. Afterwards neither the old script nor its kept answer 1 may show through.
  EXPECT_EQ(error_of([&] { script.LoadStr("x = 1"); }), "Function not found: GetDepth");
  EXPECT_TRUE(script.empty());
  EXPECT_EQ(script.Call(channel(0, 0), 0), std::nullopt);
  EXPECT_EQ(error_of([&] { script.Load("/no/such/GetDepth.lua"); }),
            "File not found: /no/such/GetDepth.lua");
  // The search from position 0 checks the prefix only, as the rest of the text comes from the Lua
  // compiler.
  EXPECT_EQ(error_of([&] { script.LoadStr("function GetDepth("); }).rfind("Error compile: ", 0),
            0u);
}

// --- ticks ---

std::vector<TickGenerator::Tick> straight_ruler()
{
  std::vector<TickGenerator::Tick> ticks;
  // Delays 0 to 100 reach a depth of 295 over 300 pixels. Depth 10 lies at 10.17 and becomes pixel
  // 10, and depth 290 lies at 294.9 and becomes 295. That makes 30 ticks, with every multiple of
  // 50 major.
  for (int v = 0; v <= 290; v += 10)
    ticks.push_back({v, static_cast<int>(std::floor(v / 295.0 * 300 + 0.5)), v % 50 == 0});
  return ticks;
}

TEST(GetDepthTicksDefault, WorkedExamples)
{
  scripts::GetDepthTicks script;
  script.Load(default_scripts() / "GetDepthTicks.lua");

  const auto ticks = script.GetTicks(channel(0, 0), 0, 100, 300);
  EXPECT_EQ(ticks, straight_ruler());
  // Stops the test here if there is no second tick, because the next line indexes it.
  ASSERT_GT(ticks.size(), 1u);
  EXPECT_EQ(ticks[1], (TickGenerator::Tick{10, 10, false}));

  // Swapping the two delays mirrors the positions but keeps the ticks in the same order of value:
  // depth 10 moves from pixel 10 to 290.
  auto reversed = straight_ruler();
  for (auto& t : reversed)
    t.pos = 300 - t.pos;
  EXPECT_EQ(script.GetTicks(channel(0, 0), 100, 0, 300), reversed);

  std::vector<TickGenerator::Tick> ruler45;
  // Only the first 90 of the 200 pixels carry ticks: they cover delays 100 to 145, where the depth
  // runs from 121 to 181.25, a span of 60.25. Depth 150 lies at 29 / 60.25 * 90 = 43.3, so at
  // pixel 43.
  for (int v = 130; v <= 180; v += 10)
    ruler45.push_back({v, static_cast<int>(std::floor((v - 121) / 60.25 * 90 + 0.5)), v == 150});
  EXPECT_EQ(script.GetTicks(channel(45, 0), 100, 200, 200), ruler45);

  // The default depth script has no depth for 30 degrees, so there is nothing to rule.
  EXPECT_TRUE(script.GetTicks(channel(30, 0), 0, 100, 300).empty());
}

TEST(GetDepthTicksDefault, RulersWithoutPixelsHaveNoTicks)
{
  scripts::GetDepthTicks script;
  script.Load(default_scripts() / "GetDepthTicks.lua");
  EXPECT_TRUE(script.GetTicks(channel(0, 0), 0, 100, 0).empty());
  EXPECT_TRUE(script.GetTicks(channel(0, 0), 0, 100, -5).empty());
  // The 145 microsecond border lies at pixel 0 of a 1 pixel ruler.
  EXPECT_TRUE(script.GetTicks(channel(45, 0), 100, 200, 1).empty());
  // Equal delays at both ends span no depth, even though the ruler has pixels.
  EXPECT_TRUE(script.GetTicks(channel(0, 0), 50, 50, 300).empty());
}

// The adapter never hands the script a ruler without pixels, but other scripts can call the
// default GetDepthTicks with any length: the script itself must end and give no ruler. A wrapper
// passes the length through; a runaway loop runs out the engine's instruction budget, so a script
// that does not end fails this test instead of hanging it.
TEST(GetDepthTicksDefault, TheScriptEndsForAnyLength)
{
  test_support::TempFolder folder;
  // The probe finds GetDepthTicks.lua by require in its own folder, so the default scripts are
  // copied next to it.
  for (const char* name : {"GetDepth.lua", "GetDepthTicks.lua"})
    std::filesystem::copy_file(default_scripts() / name, folder.path() / name);
  struct Case
  {
    const char* length;  // Lua expression
    size_t ticks;
  } cases[] = {
      {"300", 30},  // the straight ruler of the worked example: the wrapper reaches the script
      {"0", 0},    {"-1", 0}, {"-300", 0}, {"0/0", 0}, {"-math.huge", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The length expression is pasted in as the last argument of the call. The local default_ticks
    // must take the original function before the global is redefined, or the wrapper would call
    // itself.
    write_file(folder.path() / "Probe.lua", std::string(R"(
require "GetDepthTicks"
local default_ticks = GetDepthTicks
function GetDepthTicks(ch, a, b, len)
  -- A ruler that never ends runs out the engine's instruction budget and fails the call.
  return default_ticks(ch, a, b, )") + c.length +
                                                R"()
end
)");
    scripts::GetDepthTicks script;
    script.Load(folder.path() / "Probe.lua");
    std::vector<TickGenerator::Tick> ticks;
    // The adapter gets 300 in every case so that it does not skip the script; the probe then puts
    // its own length in place of it.
    EXPECT_EQ(error_of([&] { ticks = script.GetTicks(channel(0, 0), 0, 100, 300); }), "<no error>");
    EXPECT_EQ(ticks.size(), c.ticks);
  }
}

class GetDepthTicksScript : public testing::Test
{
protected:
  // Puts the given Lua expression list after return, loads it into a fresh adapter and asks for a
  // ruler of 100 pixels. Conversion failures pass through to the caller as exceptions.
  std::vector<TickGenerator::Tick> run(const std::string& result)
  {
    write_file(folder.path() / "Ticks.lua",
               "function GetDepthTicks(ch, a, b, len) return " + result + " end");
    scripts::GetDepthTicks script;
    script.Load(folder.path() / "Ticks.lua");
    return script.GetTicks(channel(0, 0), 0, 10, 100);
  }
  test_support::TempFolder folder;
};

TEST_F(GetDepthTicksScript, EntriesConvertByTheirFields)
{
  // Fractions are rounded, 3.4 to 3 and 4.6 to 5. The field major follows Lua truth, where only
  // nil and false are false, so 0 makes a major tick and a missing field a minor one.
  EXPECT_EQ(run("{{value = 1, position = 2}, {value = 3.4, position = 4.6, major = 0}}"),
            (std::vector<TickGenerator::Tick>{{1, 2, false}, {3, 5, true}}));
  EXPECT_EQ(run("{{value = 1, position = 2, major = false}}"),
            (std::vector<TickGenerator::Tick>{{1, 2, false}}));
  // Results that are not a single table of ticks give an empty ruler and no error.
  EXPECT_TRUE(run("{}, {}").empty());
  EXPECT_TRUE(run("'ticks'").empty());
  EXPECT_TRUE(run("nil").empty());
}

// Unlike a result of the wrong kind, a wrong entry inside the table throws. A string position is
// not converted, NaN and 1e12 do not fit the integer field, and errors raised while a field is
// read come through as well.
TEST_F(GetDepthTicksScript, BadEntriesFailTheCall)
{
  struct Case
  {
    const char* result;
    const char* error_part;
  } cases[] = {
      {"{{value = 1, position = '2'}}", "The lua object can't be cast to desired type"},
      {"{{value = 0/0, position = 2}}", "The native integer can't fit inside a lua integer"},
      {"{{value = 1, position = 1e12}}", "The native integer can't fit inside a lua integer"},
      {"{7}", "attempt to index a number value"},
      {"{setmetatable({}, {__index = function() error('meta fails') end})}", "meta fails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // The second run happens only when the check fails, to print the message that came instead.
    EXPECT_NE(error_of([&] { run(c.result); }).find(c.error_part), std::string::npos)
        << error_of([&] { run(c.result); });
  }
}

TEST_F(GetDepthTicksScript, ScriptErrorsAndSkippedCalls)
{
  // This script fails whenever it runs, so the empty ruler for length 0 at the end shows that the
  // adapter did not call it.
  write_file(folder.path() / "Ticks.lua", "function GetDepthTicks() error('no ruler', 0) end");
  scripts::GetDepthTicks script;
  script.Load(folder.path() / "Ticks.lua");
  EXPECT_EQ(error_of([&] { script.GetTicks(channel(0, 0), 0, 10, 100); }),
            "GetDepthTicks Script error: no ruler");
  // A ruler of no length never reaches the script.
  EXPECT_TRUE(script.GetTicks(channel(0, 0), 0, 10, 0).empty());
}

// --- selection description ---

constexpr const char* kProbe = R"(
function GetSelectedRectDescription(r, data)
  local parts = {string.format("%d,%d,%d,%d", r.left, r.right, r.top, r.bottom)}
  for _, ch in ipairs(data) do
    local s = {}
    for _, x in ipairs(ch.signals) do s[#s + 1] = x.coord .. "/" .. x.delay .. "/" .. x.ampl end
    local d = ch.description
    parts[#parts + 1] = d.rname .. "(" .. d.rail .. "," .. d.num .. "," .. d.name .. "," .. d.alpha .. "," .. d.gamma .. ")[" .. table.concat(s, " ") .. "]"
  end
  return table.concat(parts, ";")
end
)";

// Builds a channel whose rail and number form its key and whose name and angles the scripts can
// print.
data::Channel named(int rail, int num, const std::string& name, int alpha = 0, int gamma = 0)
{
  return test_support::ChannelBuilder(rail, num).name(name).alpha(alpha).gamma(gamma);
}

// The adapter is declared after the list its callback writes to, so it is destroyed first and the
// callback never outlives the list.
class SelDesc : public testing::Test
{
protected:
  // Writes over the same file and loads it into the one adapter of the fixture, so a second call
  // within a test replaces the script.
  scripts::GetSelDesc& load(const std::string& text)
  {
    write_file(folder.path() / "Sel.lua", text);
    adapter.Load(folder.path() / "Sel.lua");
    return adapter;
  }
  test_support::TempFolder folder;
  // What the adapter told of its failures.
  std::vector<std::string> told;
  scripts::GetSelDesc adapter{[this](const std::string& text) { told.push_back(text); }};
};

TEST_F(SelDesc, KeepsSamplesInsideTheRectangleInclusive)
{
  // The probe prints the rectangle as left, right, top, bottom, then for each channel its
  // description and its signals as coordinate/delay/amplitude. It walks the data in the order
  // given, so the text also fixes the adapter's order.
  auto& sel = load(kProbe);
  // Top is the larger delay and bottom the smaller. The samples at 100/10 and 200/50 lie on the
  // corners and stay; those at 99, 201, 9 and 51 are one step outside. The kept ones come out by
  // coordinate, not in the order they were set.
  sel.SetFilter(100, 200, 50, 10);
  sel.SetData(named(1, 2, "N2", 70), 0, 0,
              {{200, 50, 9},
               {99, 20, 1},
               {100, 10, 8},
               {201, 20, 1},
               {150, 9, 1},
               {150, 51, 1},
               {150, 30, 7}},
              {});
  EXPECT_EQ(sel.GetDesc().text, "100,200,50,10;1:N2(1,2,N2,70,0)[100/10/8 150/30/7 200/50/9]");
}

TEST_F(SelDesc, OffsetsApplyBeforeTheTestAndGroundBecomesOneSamplePerMillimetre)
{
  auto& sel = load(kProbe);
  sel.SetFilter(100, 105, 40, 20);
  // The offsets turn 110/25 into 100/30, which is inside, and 116/25 into 106/30, which is just
  // past the right edge.
  sel.SetData(named(1, 0, "A"), -10, 5, {{110, 25, 3}, {116, 25, 3}}, {});
  // The first ground span, 95 to 110, is cut to 100 to 105 and gives six samples. The next two
  // miss the range of coordinates and the last has delay 41, above the top of 40. The samples of
  // both calls end up under one channel.
  sel.SetData(named(1, 0, "A"), 0, 0, {},
              {{95, 110, 30, 4}, {80, 99, 30, 4}, {106, 120, 30, 4}, {100, 105, 41, 4}});
  EXPECT_EQ(sel.GetDesc().text, "100,105,40,20;1:A(1,0,A,0,0)[100/30/3 100/30/4 101/30/4 102/30/4 "
                                "103/30/4 104/30/4 105/30/4]");
}

TEST_F(SelDesc, ChannelsAppearOnceInKeyOrderEvenWithoutSamples)
{
  auto& sel = load(kProbe);
  sel.SetFilter(0, 10, 10, 0);
  // Rail 2 is set first and again last, yet it appears once, after rail 1, with its two samples
  // merged by coordinate. The only sample of rail 1 lies outside, which leaves its brackets empty.
  sel.SetData(named(2, 1, "B"), 0, 0, {{5, 5, 1}}, {});
  sel.SetData(named(1, 7, "A"), 0, 0, {{50, 5, 1}}, {});
  sel.SetData(named(2, 1, "B"), 0, 0, {{3, 5, 2}}, {});
  EXPECT_EQ(sel.GetDesc().text, "0,10,10,0;1:A(1,7,A,0,0)[];2:B(2,1,B,0,0)[3/5/2 5/5/1]");
  // Asking twice describes the same again.
  EXPECT_EQ(sel.GetDesc().text, "0,10,10,0;1:A(1,7,A,0,0)[];2:B(2,1,B,0,0)[3/5/2 5/5/1]");
}

TEST_F(SelDesc, DelaySumIsKeptAsASigned16BitNumber)
{
  auto& sel = load(kProbe);
  // The lowest 16-bit value as the bottom lets the wrapped delay pass the filter; an unwrapped
  // 32768 would lie above the top of 0.
  sel.SetFilter(0, 10, 0, -32768);
  sel.SetData(named(1, 0, "A"), 0, 32767, {{1, 1, 1}}, {});  // 32768 wraps to -32768
  EXPECT_EQ(sel.GetDesc().text, "0,10,0,-32768;1:A(1,0,A,0,0)[1/-32768/1]");
}

struct BoundCase
{
  // The Lua expressions after return: the text first, then an optional table for the bound.
  const char* results;
  const char* text;
  std::optional<scripts::SelRect> bound;
};

TEST_F(SelDesc, ResultsConvertOrGiveError)
{
  // A first result that is not a string gives an empty text and does not spoil the bound. The
  // bound needs all four sides as whole numbers that fit 32 bits: 3.0 is accepted, while 1.5, a
  // missing side and 2^31 turn the whole answer into Error.
  const BoundCase cases[] = {
      {"'t', {left = 1, right = 2, top = 3.0, bottom = 4}", "t", scripts::SelRect{1, 2, 3, 4}},
      {"'t'", "t", std::nullopt},
      {"'t', 5", "t", std::nullopt},
      {"5", "", std::nullopt},
      {"nil, {left = 1, right = 2, top = 3, bottom = 4}", "", scripts::SelRect{1, 2, 3, 4}},
      {"'t', {left = 1.5, right = 2, top = 3, bottom = 4}", "Error", std::nullopt},
      {"'t', {left = 1, right = 2, top = 3}", "Error", std::nullopt},
      {"'t', {left = 1, right = 2, top = 3, bottom = 2^31}", "Error", std::nullopt},
      {"'t', setmetatable({}, {__index = function() error('x') end})", "Error", std::nullopt},
      {"'t', {left = 1, right = 2, top = 3, bottom = 0/0}", "Error", std::nullopt},
      {"'t', {left = -math.huge, right = 2, top = 3, bottom = 4}", "Error", std::nullopt},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.results);
    scripts::GetSelDesc& sel =
        load(std::string("function GetSelectedRectDescription() return ") + c.results + " end");
    // The fixture's list lives across all cases, so it is emptied to let the count below belong to
    // this case alone.
    told.clear();
    testing::internal::CaptureStdout();
    const scripts::SelDescResult r = sel.GetDesc();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "told through its teller only";
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.bound, c.bound);
    // A failed conversion is reported exactly once, and a merely absent bound is not reported.
    EXPECT_EQ(told.size(), std::string(c.text) == "Error" ? 1u : 0u);
  }
}

TEST_F(SelDesc, CallFailuresAreReportedNotThrownAndLoadFailuresThrown)
{
  auto& sel = load("function GetSelectedRectDescription() error('bad selection', 0) end");
  testing::internal::CaptureStdout();
  EXPECT_EQ(sel.GetDesc().text, "Error");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(told, (std::vector<std::string>{"GetDesc error: bad selection"}));

  testing::internal::CaptureStdout();
  const std::string error = error_of([&] { load("x = = 1"); });
  EXPECT_EQ(error.rfind("Error loading: ", 0), 0u) << error;
  // Telling the user is the script manager's part; the adapter only throws.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The one entry is still that of the failed call above.
  EXPECT_EQ(told.size(), 1u) << "the load failure is not told";
  EXPECT_TRUE(adapter.empty());
  // An empty adapter accepts a filter and data, and then describes them with an empty text and not
  // with Error.
  adapter.SetFilter(0, 1, 1, 0);
  adapter.SetData(named(1, 0, "A"), 0, 0, {{0, 0, 1}}, {});
  EXPECT_EQ(adapter.GetDesc().text, "");
}

class SelDescDefault : public testing::Test
{
protected:
  void SetUp() override
  {
    // The default script requires the depth script from its own folder.
    std::filesystem::copy_file(default_scripts() / "GetDepth.lua", folder.path() / "GetDepth.lua");
    std::filesystem::copy_file(default_scripts() / "GetSelectionDescription.lua",
                               folder.path() / "GetSelectionDescription.lua");
    sel.Load(folder.path() / "GetSelectionDescription.lua");
    // A fatal failure in SetUp keeps the test body from running with an empty adapter.
    ASSERT_FALSE(sel.empty());
  }
  test_support::TempFolder folder;
  std::vector<std::string> told;
  scripts::GetSelDesc sel{[this](const std::string& text) { told.push_back(text); }};
};

TEST_F(SelDescDefault, DescribesTheSelectionAndItsSignals)
{
  // At 0 degrees the depth is 2.95 times the delay, so the delays 40 and 10 give 118 and 29.5,
  // shown as 30, and a height of 88.
  sel.SetFilter(90, 120, 40, 10);
  sel.SetData(named(1, 0, "N0"), 0, 0, {{100, 20, 44}, {110, 30, 22}}, {});
  // A channel without samples is passed on but does not get a line in the signal part.
  sel.SetData(named(1, 2, "N70", 70), 0, 0, {}, {});
  sel.SetData(named(2, 3, "Z", 70), 0, 0, {{105, 25, 0}}, {});
  const scripts::SelDescResult r = sel.GetDesc();
  // The signal part spans all samples, each with the depth of its own channel: 89 is delay 30 at 0
  // degrees (88.5 rounded), and 14 is delay 25 at 70 degrees (25 * 0.56). An amplitude of 0 has no
  // level in decibels, so Z shows the bare number only.
  EXPECT_EQ(r.text, "Selection:\n"
                    "dT=  30 mks =  40- 10\n"
                    "dH=  88 mm  = 118- 30\n"
                    "dL=  30 mm"
                    "\n\nSignal:\n"
                    "dT=  10 mks =  30- 20\n"
                    "dH=  75 mm  =  89- 14\n"
                    "dL=  10 mm\n"
                    "\n1:N0: cnt=   2, max_ampl =   6 dB ( 44)"
                    "\n2:Z: cnt=   1, max_ampl = (  0)");
  EXPECT_EQ(r.bound, (scripts::SelRect{100, 110, 30, 20}));
  EXPECT_TRUE(told.empty());
}

TEST_F(SelDescDefault, WithoutSignalsOnlyTheSelectionIsDescribed)
{
  sel.SetFilter(90, 120, 40, 10);
  // The sample at 500 is right of the selection, so there are neither signal lines nor a bound.
  sel.SetData(named(1, 0, "N0"), 0, 0, {{500, 20, 44}}, {});
  const scripts::SelDescResult r = sel.GetDesc();
  EXPECT_EQ(r.text, "Selection:\ndT=  30 mks =  40- 10\ndH=  88 mm  = 118- 30\ndL=  30 mm");
  EXPECT_FALSE(r.bound);
}

// --- channel description and gain curve ---

class HwsScript : public testing::Test
{
protected:
  scripts::GetChannelHWSDesc& load(const std::string& text)
  {
    write_file(folder.path() / "Hws.lua", text);
    adapter.Load(folder.path() / "Hws.lua");
    return adapter;
  }
  // Loads a script that returns the given points and collects what GetCurve appends. Points
  // written before a failure are still returned; the failure itself is seen only through error, so
  // a caller that cares about it must pass a pointer.
  std::vector<scripts::HwsCurvePoint> curve_of(const std::string& points,
                                               std::string* error = nullptr)
  {
    // GetDesc has to be there even though only the curve is asked for, because a script without it
    // does not load.
    load("function GetDesc() return '' end function GetCurve() return " + points + " end");
    std::vector<scripts::HwsCurvePoint> out;
    const std::string e = error_of([&] { adapter.GetCurve(data::Channel{}, {}, out); });
    if (error)
      *error = e;
    return out;
  }
  test_support::TempFolder folder;
  scripts::GetChannelHWSDesc adapter;
};

TEST_F(HwsScript, DescriptionOnlyScript)
{
  auto& hws =
      load("function GetDesc(ch, hws) return ch.name .. ':' .. ch.ku .. ':' .. hws.gain end");
  data::Channel ch = named(1, 0, "K");
  ch.ku = 12;
  EXPECT_EQ(hws.GetDesc(ch, {{"gain", 5}}), "K:12:5");
  std::vector<scripts::HwsCurvePoint> out;
  // A missing GetCurve does not stop the load and shows only when a curve is asked for.
  EXPECT_EQ(error_of([&] { hws.GetCurve(ch, {}, out); }), "GetCurve is not implemented");
  load("function GetDesc() return 5 end");
  // A number is not taken as a description and gives an empty text, without an error.
  EXPECT_EQ(adapter.GetDesc(ch, {}), "");
  load("function GetDesc() error('no desc', 0) end");
  EXPECT_EQ(error_of([&] { adapter.GetDesc(ch, {}); }), "GetDesc error: no desc");
}

TEST_F(HwsScript, CurvePointsSkipIncompleteEntriesAndPreferLevel)
{
  // An entry needs a numeric delay and either level or ampl. The entry with delay 20 has neither,
  // 7 is no table and '50' is a string, so these three are skipped. Where both values are given,
  // level wins and the point is marked as a level.
  EXPECT_EQ(curve_of("{{delay = 10, level = -6}, {delay = 20}, {delay = 30, ampl = 128}, 7,"
                     " {delay = 40, level = 1, ampl = 2}, {delay = '50', ampl = 1}}"),
            (std::vector<scripts::HwsCurvePoint>{
                {10, -6.0f, true}, {30, 128.0f, false}, {40, 1.0f, true}}));
  EXPECT_TRUE(curve_of("5").empty());
}

TEST_F(HwsScript, ConversionFailuresKeepEarlierPoints)
{
  // In each case the first point is good and the second fails. 12.5 is not a whole delay, and 1e39
  // exceeds the range of a float. The last table claims two entries but holds one, so reading the
  // second runs the metamethod that throws.
  struct Case
  {
    const char* points;
    const char* error;
  } cases[] = {
      {"{{delay = 1, ampl = 1}, {delay = 12.5, ampl = 1}, {delay = 3, ampl = 1}}",
       "The native integer can't fit inside a lua integer"},
      {"{{delay = 1, ampl = 1}, {delay = 2, ampl = 1e39}}",
       "The native floating point can't fit inside a lua number"},
      {"{{delay = 1, ampl = 1}, {delay = 2, level = 0/0}}",
       "The native floating point can't fit inside a lua number"},
      {"setmetatable({{delay = 1, ampl = 1}}, {__index = function(t, i) error('gone', 0) end, "
       "__len = function() return 2 end})",
       "gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    std::string error;
    // The good third point of the first case is missing too: the conversion stops at the failure
    // and does not skip over it.
    EXPECT_EQ(curve_of(c.points, &error), (std::vector<scripts::HwsCurvePoint>{{1, 1.0f, false}}));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(HwsScript, LoadFailureLeavesAnEmptyAdapter)
{
  load("function GetDesc() return 'loaded before' end");
  testing::internal::CaptureStdout();
  // GetCurve alone is not enough for a load, and the failure also discards the script that was
  // loaded before.
  EXPECT_EQ(error_of([&] { load("function GetCurve() end"); }), "Function not found: GetDesc");
  // Telling the user is the script manager's part; the adapter only throws.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(adapter.empty());
  std::vector<scripts::HwsCurvePoint> out;
  // An empty adapter leaves the curve empty without an error, unlike a loaded script that lacks
  // GetCurve.
  adapter.GetCurve(data::Channel{}, {}, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(adapter.GetDesc(data::Channel{}, {}), "");
}

class HwsDefault : public testing::Test
{
protected:
  void SetUp() override
  {
    script.Load(default_scripts() / "GetChannelHWSDesc.lua");
    ASSERT_FALSE(script.empty());
    // The delay range 0 to 100 decides how many points the default curve has.
    ch = test_support::ChannelBuilder(1, 4).name("N70").delays(0, 100);
  }
  // Errors are not caught here, so a test that expects an empty curve also shows that the script
  // did not throw.
  std::vector<scripts::HwsCurvePoint> curve(const std::map<std::string, int>& hws)
  {
    std::vector<scripts::HwsCurvePoint> out;
    script.GetCurve(ch, hws, out);
    return out;
  }
  scripts::GetChannelHWSDesc script;
  data::Channel ch;
};

TEST_F(HwsDefault, DescriptionIsATableOfSortedSettings)
{
  // The settings come out in byte order, where the capital Z precedes the small letters.
  EXPECT_EQ(script.GetDesc(ch, {{"vrch-ampl", 20}, {"Z", 1}, {"sensitivity", 40}}),
            "<table border=\"0\" cellspacing=\"3\" cellpadding=\"0\"><tr><th "
            "colspan=\"2\">1:N70</th></tr>"
            "<tr><td>Z</td><td>1</td></tr><tr><td>sensitivity</td><td>40</td></tr>"
            "<tr><td>vrch-ampl</td><td>20</td></tr></table>");
}

TEST_F(HwsDefault, GainCurveWorkedExample)
{
  const auto points =
      curve({{"sensitivity", 40}, {"vrch-ampl", 20}, {"vrch-delay", 5}, {"vrch-length", 9}});
  ASSERT_EQ(points.size(), 34u);  // delays 0, 3, ..., 99
  // Up to delay 9 the full drop of 20 applies: 10^((40 - 20) / 20) = 10, and 10 / 100 * 255 =
  // 25.5.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(points[i].delay, 3 * i);
    EXPECT_NEAR(points[i].value, 25.5, 1e-3);
    EXPECT_FALSE(points[i].is_level);
  }
  EXPECT_EQ(points[4].delay, 12);
  // Delay 12 is 2 past the start of the rise at 10, with a time constant of 8. The drop has shrunk
  // to 20 * exp(-0.25) = 15.58, which leaves 24.42 and a factor of 16.64.
  EXPECT_NEAR(points[4].value, std::pow(10.0, (40 - 20 * std::exp(-2.0 / 8)) / 20) / 100 * 255,
              1e-3);
  // The plain number guards the check above against a mistake in its own formula.
  EXPECT_NEAR(points[4].value, 42.44, 0.01);
  EXPECT_EQ(points.back().delay, 99);
  // By the last delay the drop is almost gone, so the value comes close to the full 255.
  EXPECT_NEAR(points.back().value, 254.99, 0.01);
}

TEST_F(HwsDefault, MissingSettingsGiveNoCurve)
{
  EXPECT_TRUE(curve({{"sensitivity", 40}, {"vrch-ampl", 20}, {"vrch-delay", 5}}).empty());
}

TEST_F(HwsDefault, TvgOfNoDurationGivesFullGainWithoutNaN)
{
  // A negative duration from a hand-set value is no duration either.
  for (int length : {0, 1, -1, -3}) {
    SCOPED_TRACE(length);
    // With no duration the curve is a step: 25.5 before delay 9 and 255 from there on. Dividing by
    // a duration of 0 exactly at delay 9 would give 0 / 0, which is why that delay must be among
    // the points.
    const auto points =
        curve({{"sensitivity", 40}, {"vrch-ampl", 20}, {"vrch-delay", 4}, {"vrch-length", length}});
    ASSERT_EQ(points.size(), 34u);  // D = 9 is one of the delays
    for (const auto& p : points) {
      ASSERT_TRUE(std::isfinite(p.value)) << p.delay;
      EXPECT_NEAR(p.value, p.delay < 9 ? 25.5 : 255.0, 1e-3) << p.delay;
    }
  }
}

// --- one loader for every adapter ---

// One adapter seen through what every adapter shares: a load, and an answer that shows which
// script is loaded ("" when the adapter is empty).
struct AdapterCase
{
  const char* kind;
  // Every body reads its answer from the companion, so a right answer also proves that require
  // looked in the script's folder.
  std::string script;  // the body around the companion's value `c.answer`
  std::function<void(const std::filesystem::path&)> load;
  std::function<std::string()> answer;
  std::function<bool()> empty;
};

TEST(ScriptLoader, EveryAdapterLoadsItsScriptTheSameWay)
{
  test_support::TempFolder folder;
  // A companion module in the script's folder: every script finds it by `require`.
  write_file(folder.path() / "Companion.lua", "return {answer = 42}");

  scripts::GetDepth depth;
  scripts::GetDepthTicks ticks;
  // No case may reach this callback: load failures are thrown, and an empty adapter answers
  // without reporting.
  scripts::GetSelDesc selection{[](const std::string& text) { ADD_FAILURE() << text; }};
  scripts::GetChannelHWSDesc hws;
  scripts::NotebookReport report;
  // The lambdas hold the adapters by reference, so the adapters are declared before the cases and
  // outlive them.
  const AdapterCase cases[] = {
      {"depth", "function GetDepth() return c.answer end",
       [&](const auto& file) { depth.Load(file); },
       [&] {
         const auto d = depth.Call(channel(0, 0), 1);
         return d ? std::to_string(*d) : std::string();
       },
       [&] { return depth.empty(); }},
      {"ticks", "function GetDepthTicks() return {{value = c.answer, position = 1}} end",
       [&](const auto& file) { ticks.Load(file); },
       [&] {
         const auto t = ticks.GetTicks(channel(0, 0), 0, 10, 100);
         return t.empty() ? std::string() : std::to_string(t[0].value);
       },
       [&] { return ticks.empty(); }},
      {"selection", "function GetSelectedRectDescription() return tostring(c.answer) end",
       [&](const auto& file) { selection.Load(file); }, [&] { return selection.GetDesc().text; },
       [&] { return selection.empty(); }},
      {"channel description", "function GetDesc() return tostring(c.answer) end",
       [&](const auto& file) { hws.Load(file); }, [&] { return hws.GetDesc(data::Channel{}, {}); },
       [&] { return hws.empty(); }},
      {"report", "function GetReports() return {c.answer} end function MakeNotebookReport() end",
       [&](const auto& file) { report.Load(file); },
       [&] {
         // The script returns the number 42, and it arrives here as the text 42.
         const auto names = report.GetReports();
         return names.empty() ? std::string() : names[0];
       },
       [&] { return report.empty(); }},
  };
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto file = folder.path() / (std::string(c.kind) + ".lua");
    write_file(file, "local c = require 'Companion'\n" + c.script);
    EXPECT_EQ(error_of([&] { c.load(file); }), "<no error>");
    EXPECT_EQ(c.answer(), "42");

    // A failed load throws the engine's text and leaves no script in use, not the one before.
    write_file(file, "local c = require 'Companion'\nx = = 1");
    testing::internal::CaptureStdout();
    const std::string broken = error_of([&] { c.load(file); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "telling is the manager's part";
    EXPECT_EQ(broken.rfind("Error loading: ", 0), 0u) << broken;
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.answer(), "");

    // A file that is not there is named as such, wherever it was looked for.
    const auto missing = folder.path() / "no" / "such.lua";
    // The adapter is already empty from the broken load, and must stay so after this one.
    EXPECT_EQ(error_of([&] { c.load(missing); }), "File not found: " + missing.string());
    EXPECT_TRUE(c.empty());
  }
}

}  // namespace
