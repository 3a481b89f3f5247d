#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "utils/tick_generator.h"
#include "widgets/ruler_widget.h"

namespace {

using Tick = TickGenerator::Tick;
using Ticks = std::vector<Tick>;

// Renders a ruler into an image of its size.
QImage render(RulerWidget& ruler)
{
  QImage image(ruler.size(), QImage::Format_RGB32);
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
  QCoreApplication::processEvents();
  const Ticks ticks{{0, 10, true}, {5, 60, false}};
  ruler.paints = 0;
  EXPECT_TRUE(ruler.SetTicks(ticks));
  QCoreApplication::processEvents();
  EXPECT_FALSE(ruler.SetTicks(ticks));
  QCoreApplication::processEvents();
  EXPECT_EQ(ruler.paints, 1);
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
    const int mark_top = rev ? 22 : 0;
    const int mark_bottom = rev ? 29 : 8;
    EXPECT_TRUE(dark(image, 50, mark_top) && dark(image, 50, mark_bottom)) << rev;
    EXPECT_TRUE(dark(image, 80, (mark_top + mark_bottom) / 2)) << rev;
    EXPECT_FALSE(dark(image, 80, rev ? 10 : 20)) << rev;
    bool label = false;
    const int y0 = rev ? 0 : 9, y1 = rev ? 20 : 29;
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
