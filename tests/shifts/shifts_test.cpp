/*
 * Checks how a shift table stores and reads per-channel corrections made of a regular, an
 * alternative and a group term. Writes go through `set` one term at a time, while `get` and
 * `values` take a bit mask and sum the terms it selects. Orientation can flip the sign both on
 * writing and on reading, so several tests look at the raw `items()` beside the value read back.
 */
#include <gtest/gtest.h>

#include <climits>

#include "shifts/shifts.h"

namespace {

using shifts::EMode;
using shifts::Shifts;
using Mode = EnumFlag<EMode>;

const data::ChannelKey kUs{1, 5};
const data::ChannelKey kMag{1, 30};

Shifts Table(data::EOrientation orientation)
{
  Shifts table;
  table.SetOrientation(orientation);
  return table;
}

TEST(ShiftsTest, NewTableReadsZero)
{
  Shifts table;
  // Three flag bits give the masks 0 to 7, so this covers every combination. `values` staying
  // empty after `get` shows that reading an unknown channel adds no item.
  for (int mode = 0; mode < 8; ++mode) {
    EXPECT_EQ(table.get(Mode(mode), kUs), 0);
    EXPECT_TRUE(table.values(Mode(mode)).empty());
  }
}

TEST(ShiftsTest, SignRuleByOrientation)
{
  // Non-continuous channel under orientation 1: stored negated, read back as set.
  Shifts table = Table(data::eBoiler);
  table.set(shifts::eModeShift, kUs, 7);
  EXPECT_EQ(table.items().at(kUs).shift, -7);
  EXPECT_EQ(table.get(shifts::eModeShift, kUs), 7);
  EXPECT_EQ(table.values(shifts::eModeShift).get(kUs, 0), 7);
  table.SetOrientation(data::eGenerator);
  // Changing the orientation leaves stored numbers alone: the -7 written under the first
  // orientation is now read without negation.
  EXPECT_EQ(table.get(shifts::eModeShift, kUs), -7);

  // Continuous channel: never negated.
  Shifts mag = Table(data::eBoiler);
  mag.items()[kMag].continues = true;
  mag.set(shifts::eModeShift, kMag, 7);
  EXPECT_EQ(mag.items().at(kMag).shift, 7);
  EXPECT_EQ(mag.get(shifts::eModeShift, kMag), 7);
  mag.SetOrientation(data::eGenerator);
  EXPECT_EQ(mag.get(shifts::eModeShift, kMag), 7);
}

TEST(ShiftsTest, ModesCombineTerms)
{
  Shifts table;
  table.set(shifts::eModeShift, kUs, 20);
  table.set(shifts::eModeGroup, kUs, 3);
  struct Case
  {
    int mode;
    int before_alt;
    int after_alt;
  };
  // The alternative flag reads the regular shift until an alternative is set (to 50).
  for (const auto& c : std::vector<Case>{
           {0, 0, 0}, {1, 20, 20}, {2, 20, 50}, {4, 3, 3}, {5, 23, 23}, {6, 23, 53}, {3, 40, 70}}) {
    EXPECT_EQ(table.get(Mode(c.mode), kUs), c.before_alt) << c.mode;
    // Works on a copy, so the alternative of 50 does not leak into the next case's `before_alt`.
    // Mask 6, for instance, goes from 20 + 3 = 23 to 50 + 3 = 53.
    Shifts with_alt = table;
    with_alt.set(shifts::eModeAlt, kUs, 50);
    EXPECT_EQ(with_alt.get(Mode(c.mode), kUs), c.after_alt) << c.mode;
  }
  // Mode 0 still has one entry per item.
  table.set(shifts::eModeShift, kMag, 1);
  const auto zero = table.values(Mode(0));
  EXPECT_EQ(zero.size(), 2u);
  // The default of 99 is not used, because the entry exists and holds 0.
  EXPECT_EQ(zero.get(kUs, 99), 0);
}

TEST(ShiftsTest, ValuesDefaultAndEquality)
{
  shifts::Values values{{kUs, -4}};
  EXPECT_EQ(values.get(kUs, 9), -4);
  EXPECT_EQ(values.get(kMag, 9), 9);
  EXPECT_EQ(values.get(kMag, 0), 0);

  Shifts a = Table(data::eGenerator);
  Shifts b = Table(data::eBoiler);
  a.items()[kUs].shift = 5;
  b.items()[kUs].shift = 5;
  // The orientations differ, yet the tables are equal: comparison looks at the items.
  EXPECT_TRUE(a == b);
  b.items()[kUs].alt = 5;
  EXPECT_FALSE(a == b);
}

TEST(ShiftsTest, ClearKeepsOrientationAndBadPartAddsZeroItem)
{
  Shifts table = Table(data::eBoiler);
  table.set(shifts::eModeShift, kUs, 1);
  table.Clear();
  EXPECT_EQ(table.get(shifts::eModeShift, kUs), 0);
  table.set(shifts::eModeGroup, kUs, 4);
  // The stored -4 proves that the negating orientation survived `Clear`.
  EXPECT_EQ(table.items().at(kUs).group, -4);
  // 3 joins two flags and names no single term, so the 9 is dropped, though the item is still
  // created.
  table.set(static_cast<EMode>(3), kMag, 9);
  EXPECT_EQ(table.items().at(kMag), Shifts::Item());
}

TEST(ShiftsTest, ExtremeStoredValuesSaturate)
{
  // A hand-edited file may hold INT_MIN; negating it must not wrap around.
  Shifts table = Table(data::eBoiler);
  table.items()[kUs].shift = INT_MIN;
  table.items()[kUs].group = INT_MIN;
  EXPECT_EQ(table.get(shifts::eModeShift, kUs), INT_MAX);
  // Mask 5 adds two terms that each exceed `int` once negated; the sum is clamped as well.
  EXPECT_EQ(table.get(Mode(5), kUs), INT_MAX);
  table.set(shifts::eModeShift, kUs, INT_MIN);
  EXPECT_EQ(table.items().at(kUs).shift, INT_MAX);
}

}  // namespace
