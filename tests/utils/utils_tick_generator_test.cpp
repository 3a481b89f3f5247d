/*
 * Checks the tick marks computed for an axis: which values get a tick, at which pixel, and which
 * ticks are major. get_tics is called with two range ends, the number 10 and a length in pixels,
 * and returns ticks in order from the first end to the second. The tests begin with hand-worked
 * tables and end with input that has no sensible axis, where the list must stay finite and short.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "utils/tick_generator.h"

namespace {

using Tick = TickGenerator::Tick;
using Ticks = std::vector<Tick>;

TEST(TickGenerator, WorkedTable)
{
  // 0..100 on 500 px: every 5, majors every 10.
  const Ticks fine = TickGenerator::get_tics(0, 100, 10, 500);
  // The size is asserted first because the loop and the later front() and back() calls rely on the
  // list not being empty.
  ASSERT_EQ(fine.size(), 21u);
  for (size_t i = 0; i < fine.size(); ++i)
    EXPECT_EQ(fine[i], (Tick{static_cast<int>(i) * 5, static_cast<int>(i) * 25, i % 2 == 0}));

  EXPECT_EQ(TickGenerator::get_tics(0, 100, 10, 100),
            (Ticks{{0, 0, true}, {50, 50, false}, {100, 100, true}}));
  // A descending range counts down from its first end, and pixels are rounded: 250 lies at (255 -
  // 250) / 255 * 200 = 3.92, so 4. The first multiple of 50 inside the range is 250, so there is
  // no tick at 255 itself.
  EXPECT_EQ(TickGenerator::get_tics(255, 0, 10, 200), (Ticks{{250, 4, false},
                                                             {200, 43, true},
                                                             {150, 82, false},
                                                             {100, 122, true},
                                                             {50, 161, false},
                                                             {0, 200, true}}));
  const Ticks symmetric = TickGenerator::get_tics(-20, 20, 10, 400);
  ASSERT_EQ(symmetric.size(), 9u);
  EXPECT_EQ(symmetric.front(), (Tick{-20, 0, true}));
  EXPECT_EQ(symmetric[1], (Tick{-15, 50, false}));
  EXPECT_EQ(symmetric[2], (Tick{-10, 100, true}));
  EXPECT_EQ(symmetric.back(), (Tick{20, 400, true}));
  // The step grows to 10: one tick, forced major.
  EXPECT_EQ(TickGenerator::get_tics(0, 7, 10, 3), (Ticks{{0, 0, true}}));
  EXPECT_TRUE(TickGenerator::get_tics(10, 10, 10, 50).empty());
}

TEST(TickGenerator, NegativeValuesAreMajorByTheirIntegerRemainder)
{
  // C++ remainders take the sign of the dividend: -13 % 5 is -3, while -10 % 5 is 0. A tick at -10
  // is therefore major and one at -13 is not.
  const Ticks ticks = TickGenerator::get_tics(-13, -2, 10, 1000);
  for (const Tick& t : ticks)
    EXPECT_EQ(t.major, t.value % 5 == 0) << t.value;
  EXPECT_EQ(ticks.front().value, -13);
}

TEST(TickGenerator, DoubleRangeWithNoMultipleOfTheStepIsEmpty)
{
  // Tick values are whole numbers and none lies between 3.2 and 3.7.
  EXPECT_TRUE(TickGenerator::get_tics(3.2, 3.7, 10, 5).empty());
}

// Degenerate input of collapsed widgets, broken ranges and far ends: a finite list, at once.
TEST(TickGenerator, DegenerateInputGivesAFiniteList)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case
  {
    double a, b;
    int length;
    bool empty;
  };
  const Case cases[] = {
      {0, 100, 0, true},
      {0, 100, -5, true},
      {5, 5, 0, true},
      {5, 5, 9, true},
      {5, 5, 3, true},
      {nan, 10, 100, true},
      {0, nan, 100, true},
      {0, inf, 100, true},
      {-inf, inf, 100, true},
      {0.2, 0.7, 3, true},
      {-3.0e9, 3.0e9, 500, false},  // ends beyond int: only the ticks inside int are kept
      {0, 1.0e15, 1000, false},
      {1.0e12, -1.0e12, 700, false},
  };
  for (const Case& c : cases) {
    const Ticks ticks = TickGenerator::get_tics(c.a, c.b, 10, c.length);
    EXPECT_EQ(ticks.empty(), c.empty) << c.a << " " << c.b << " " << c.length;
    // At most one tick per pixel is allowed. The lower bound of 1 matters for a length of -5,
    // which would turn into a huge size_t and make the check pass for any list.
    EXPECT_LE(ticks.size(), static_cast<size_t>(std::max(c.length, 1)));
  }
  // Ends beyond int on the int overload's neighbour: the range itself overflows int.
  const Ticks wide = TickGenerator::get_tics(INT_MIN, INT_MAX, 10, 400);
  // front() and back() below need at least one tick.
  ASSERT_FALSE(wide.empty());
  EXPECT_GE(wide.front().pos, 0);
  EXPECT_LE(wide.back().pos, 400);
}

}  // namespace
