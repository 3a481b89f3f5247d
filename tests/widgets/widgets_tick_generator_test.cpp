/*
 * Checks tick lists computed from a value range and a pixel length, then how a ruler stores and
 * paints such lists. A tick holds a value, a pixel position and a major flag; the ruler draws a
 * mark for either kind but a label only for majors. Painting is checked by rendering the widget
 * into an image and looking for dark pixels in the places where marks, labels or the caption
 * belong.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "widgets/ruler_widget.h"
#include "widgets/tick_generator.h"

namespace {

using Tick = TickGenerator::Tick;
using Ticks = std::vector<Tick>;

TEST(TickGenerator, WorkedTable)
{
  // 0..100 on 500 px: every 5, majors every 10.
  const Ticks fine = TickGenerator::get_tics(0, 100, 10, 500);
  ASSERT_EQ(fine.size(), 21u);
  // 500 px over 100 units is 5 px per unit, so tick i has value 5i at pixel 25i, and even i falls
  // on a multiple of 10.
  for (size_t i = 0; i < fine.size(); ++i)
    EXPECT_EQ(fine[i], (Tick{static_cast<int>(i) * 5, static_cast<int>(i) * 25, i % 2 == 0}));

  EXPECT_EQ(TickGenerator::get_tics(0, 100, 10, 100),
            (Ticks{{0, 0, true}, {50, 50, false}, {100, 100, true}}));
  // A falling range keeps the order from first end to last, with positions rounded to the nearest
  // pixel: 250 lies 5 of 255 units in, 5 / 255 * 200 = 3.9, so 4.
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
  // The step is 1 here and majors fall on multiples of 5: -10 and -5 are major, while -13 leaves
  // remainder -3 and is not.
  const Ticks ticks = TickGenerator::get_tics(-13, -2, 10, 1000);
  for (const Tick& t : ticks)
    EXPECT_EQ(t.major, t.value % 5 == 0) << t.value;
  EXPECT_EQ(ticks.front().value, -13);
}

TEST(TickGenerator, DoubleRangeWithNoMultipleOfTheStepIsEmpty)
{
  // The step is at least 1 and no whole number lies between 3.2 and 3.7.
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
    // At most one tick per pixel. The length is raised to 1 before the cast, because -5 as size_t
    // would be a huge bound that any list meets.
    EXPECT_LE(ticks.size(), static_cast<size_t>(std::max(c.length, 1)));
  }
  // Ends beyond int on the int overload's neighbour: the range itself overflows int.
  const Ticks wide = TickGenerator::get_tics(INT_MIN, INT_MAX, 10, 400);
  ASSERT_FALSE(wide.empty());
  EXPECT_GE(wide.front().pos, 0);
  EXPECT_LE(wide.back().pos, 400);
}

// Renders a ruler into an image of its size.
QImage render(RulerWidget& ruler)
{
  QImage image(ruler.size(), QImage::Format_RGB32);
  // Qt::gray has a grey level of about 160, above the threshold in dark(), so pixels the ruler
  // leaves unpainted don't count as ink.
  image.fill(Qt::gray);
  ruler.render(&image);
  return image;
}

bool dark(const QImage& image, int x, int y)
{
  return qGray(image.pixel(x, y)) < 128;
}

class CountingRuler : public RulerWidget
{
public:
  using RulerWidget::RulerWidget;
  int paints = 0;

protected:
  void paintEvent(QPaintEvent* event) override
  {
    ++paints;
    RulerWidget::paintEvent(event);
  }
};

TEST(RulerWidget, AnUnchangedListRepaintsOnceAndReturnsFalse)
{
  CountingRuler ruler;
  ruler.resize(40, 200);
  ruler.show();
  // Lets the paints caused by showing the widget happen before the counter is reset, so only those
  // from SetTicks are counted.
  QCoreApplication::processEvents();
  const Ticks ticks{{0, 10, true}, {5, 60, false}};
  ruler.paints = 0;
  EXPECT_TRUE(ruler.SetTicks(ticks));
  QCoreApplication::processEvents();
  EXPECT_FALSE(ruler.SetTicks(ticks));
  QCoreApplication::processEvents();
  EXPECT_EQ(ruler.paints, 1);
  // Going from two ticks to none is a change; setting the empty list again is not.
  EXPECT_TRUE(ruler.SetTicks({}));
  EXPECT_FALSE(ruler.SetTicks({}));
}

TEST(RulerWidget, TheProcessorChangesOnlyWhatIsPainted)
{
  RulerWidget ruler;
  ruler.resize(40, 100);
  int calls = 0;
  ruler.SetTickProcessor([&](Ticks& ticks) {
    ++calls;
    for (Tick& t : ticks)
      t.value += 1000;
  });
  const Ticks ticks{{1, 10, true}};
  ASSERT_TRUE(ruler.SetTicks(ticks));
  render(ruler);
  EXPECT_GE(calls, 1);
  // The processor works on a copy: value 1 is painted as 1001, but the stored list keeps 1, so the
  // same input still compares as unchanged.
  EXPECT_EQ(*ruler.ticks(), ticks);
  EXPECT_FALSE(ruler.SetTicks(ticks));
}

TEST(RulerWidget, MarksAndLabelsByOrientation)
{
  const Ticks ticks{{7, 50, true}, {8, 80, false}};
  {
    RulerWidget vertical;
    vertical.resize(40, 120);
    vertical.SetTickRev(true);  // ignored for a vertical ruler
    vertical.SetTicks(ticks);
    const QImage image = render(vertical);
    // A mark spans pixels 0 to 8 from the left edge; the label searches below start at x = 10 so
    // that marks can't pass for labels.
    EXPECT_TRUE(dark(image, 0, 50) && dark(image, 8, 50));
    EXPECT_TRUE(dark(image, 4, 80));
    EXPECT_FALSE(dark(image, 4, 70));
    EXPECT_FALSE(dark(image, 9, 80));
    // A label right of the major mark only.
    bool label_major = false, label_minor = false;
    for (int y = 41; y <= 59; ++y)
      for (int x = 10; x < 40; ++x)
        label_major |= dark(image, x, y);
    for (int y = 71; y <= 89; ++y)
      for (int x = 10; x < 40; ++x)
        label_minor |= dark(image, x, y);
    EXPECT_TRUE(label_major);
    EXPECT_FALSE(label_minor);
  }
  for (const bool rev : {false, true}) {
    RulerWidget horizontal;
    horizontal.SetVertical(false);
    horizontal.SetTickRev(rev);
    horizontal.resize(160, 30);
    horizontal.SetTicks(ticks);
    const QImage image = render(horizontal);
    // With a height of 30, reversed ticks hang from the bottom edge, rows 22 to 29, and the labels
    // move above them.
    const int mark_top = rev ? 22 : 0;
    const int mark_bottom = rev ? 29 : 8;
    EXPECT_TRUE(dark(image, 50, mark_top) && dark(image, 50, mark_bottom)) << rev;
    EXPECT_TRUE(dark(image, 80, (mark_top + mark_bottom) / 2)) << rev;
    EXPECT_FALSE(dark(image, 80, rev ? 10 : 20)) << rev;
    bool label = false;
    const int y0 = rev ? 0 : 9, y1 = rev ? 20 : 29;
    // Column 50 is skipped because the major mark stands there; dark pixels beside it can only be
    // label text.
    for (int y = y0; y <= y1; ++y)
      for (int x = 40; x <= 60; ++x)
        label |= (x != 50) && dark(image, x, y);
    EXPECT_TRUE(label) << rev;
  }
}

TEST(RulerWidget, UnitsCaptionCoversMarksBeneathIt)
{
  RulerWidget ruler;
  ruler.resize(30, 100);
  ruler.SetUnits(QStringLiteral("mm"));
  // The only tick is minor and has no label, so dark pixels in the bottom rows must come from the
  // caption.
  ruler.SetTicks({{0, 97, false}});
  const QImage image = render(ruler);
  // The caption's white box at the bottom hides the mark at row 97.
  EXPECT_FALSE(dark(image, 1, 97) && dark(image, 7, 97));
  bool text = false;
  for (int y = 80; y < 100; ++y)
    for (int x = 0; x < 30; ++x)
      text |= dark(image, x, y);
  EXPECT_TRUE(text);
}

}  // namespace
