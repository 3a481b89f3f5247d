/*
 * Turns lines given as fractions of the drawing area into vertices and checks the result, always
 * on a fresh LineHolder. Each line becomes two vertices holding position, colour and pattern, and
 * count() counts vertices, not lines. Fractions start at the top left with y growing downwards,
 * while device coordinates run from -1 to 1 with y growing upwards.
 */
#include "openGL_primitives/line_holder.h"

#include <gtest/gtest.h>

namespace openGL_primitives {
namespace {

struct LineCase
{
  const char* name;
  // A plain function pointer takes only lambdas without captures, so each one spells out the
  // colour again.
  void (*add)(LineHolder&);
  float x1, y1, x2, y2;
};

TEST(LineHolder, FractionsBecomeDeviceCoordinates)
{
  const QColor c(10, 20, 30);
  const LineCase cases[] = {
      {"horizontal top",
       [](LineHolder& h) { h.AddHorizontalLine(0.f, QColor(10, 20, 30), LineHolder::Solid); }, -1,
       1, 1, 1},
      {"horizontal bottom",
       [](LineHolder& h) { h.AddHorizontalLine(1.f, QColor(10, 20, 30), LineHolder::Solid); }, -1,
       -1, 1, -1},
      {"vertical right",
       [](LineHolder& h) { h.AddVerticalLine(1.f, QColor(10, 20, 30), LineHolder::Solid); }, 1, 1,
       1, -1},
      {"vertical part",
       [](LineHolder& h) {
         // The position across comes first, then the span: x = 2 * 0.25 - 1 = -0.5, and y runs
         // from 1 - 2 * 0 = 1 to 1 - 2 * 0.5 = 0.
         h.AddVerticalLine(0.25f, 0.f, 0.5f, QColor(10, 20, 30), LineHolder::Solid);
       },
       -0.5f, 1, -0.5f, 0},
      {"horizontal part",
       [](LineHolder& h) {
         // Here the span comes first and the position last: x from -1 to 0 at y = 1 - 2 * 0.75 =
         // -0.5.
         h.AddHorizontalLine(0.f, 0.5f, 0.75f, QColor(10, 20, 30), LineHolder::Solid);
       },
       -1, -0.5f, 0, -0.5f},
      {"free",
       [](LineHolder& h) { h.AddLine(0.f, 0.f, 1.f, 1.f, QColor(10, 20, 30), LineHolder::Solid); },
       -1, 1, 1, -1},
  };
  for (const auto& test : cases) {
    LineHolder holder;
    test.add(holder);
    ASSERT_EQ(holder.count(), 2) << test.name;
    const auto* p = holder.data();
    EXPECT_FLOAT_EQ(p[0].x, test.x1) << test.name;
    EXPECT_FLOAT_EQ(p[0].y, test.y1) << test.name;
    EXPECT_FLOAT_EQ(p[1].x, test.x2) << test.name;
    EXPECT_FLOAT_EQ(p[1].y, test.y2) << test.name;
    EXPECT_FLOAT_EQ(p[1].r, c.redF()) << test.name;
    EXPECT_FLOAT_EQ(p[1].b, c.blueF()) << test.name;
    EXPECT_FLOAT_EQ(p[1].a, 1.f) << test.name;
  }
}

TEST(LineHolder, PatternKeepsLow16Bits)
{
  // 0x13333 loses bit 16 and becomes 0x3333; -1 has all bits set and equals Solid.
  const std::pair<LineHolder::Pattern, uint32_t> cases[] = {
      {LineHolder::Solid, 0xFFFFu},
      {LineHolder::Pattern(0x13333), 0x3333u},
      {LineHolder::Pattern(0x3333), 0x3333u},
      {LineHolder::Pattern(-1), 0xFFFFu},
      {LineHolder::Pattern(), 0u},
  };
  for (const auto& [pattern, mask] : cases) {
    LineHolder holder;
    holder.AddHorizontalLine(0.5f, Qt::black, pattern);
    EXPECT_EQ(holder.data()[0].pattern, mask);
    EXPECT_EQ(holder.data()[1].pattern, mask);
  }
}

TEST(LineHolder, ClearEmptiesTheHolder)
{
  LineHolder holder;
  holder.AddVerticalLine(0.5f, Qt::black, LineHolder::Solid);
  holder.AddVerticalLine(0.7f, Qt::black, LineHolder::Solid);
  EXPECT_EQ(holder.count(), 4);
  holder.clear();
  EXPECT_EQ(holder.count(), 0);
}

}  // namespace
}  // namespace openGL_primitives
