#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QCoreApplication>
#include <QFontMetrics>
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

// Labels lie whole inside the ruler, apart from each other and from the units caption, at every
// shape: majors closer than their labels (every second value labelled, or every fifth), ends at
// the ruler's edges, a vertical ruler that takes the width of its widest label, and values near
// the int range.
TEST(RulerWidget, LabelsStandWholeInsideAndApart)
{
  enum Labelled
  {
    All,    // every major labelled
    Fewer,  // some majors left unlabelled, the labelled ones at one stride of values
    Any,
  };
  struct Case
  {
    const char* what;
    bool vertical;
    QSize size;  // an empty width: the ruler's own sizeHint width
    Ticks ticks;
    QString units;
    Labelled labelled;
  };
  const auto every = [](int first, int step, int count, int first_pos, int pos_step) {
    Ticks ticks;
    for (int i = 0; i < count; ++i)
      ticks.push_back({first + i * step, first_pos + i * pos_step, true});
    return ticks;
  };
  const Case cases[] = {
      {"spaced", false, {300, 30}, every(100, 10, 7, 20, 40), {}, All},
      {"every second or fifth", false, {130, 30}, every(100, 10, 7, 7, 19), {}, Fewer},
      {"crowded", false, {130, 30}, every(0, 1, 21, 5, 6), {}, Fewer},
      {"ends at the edges", false, {200, 30}, every(-100, 100, 3, 0, 99), {}, All},
      {"under the caption", false, {200, 30}, every(0, 10, 5, 0, 50), QStringLiteral("mks"), Fewer},
      {"vertical, own width",
       true,
       {0, 200},
       every(-100, 50, 5, 0, 50),
       QStringLiteral("mm"),
       Fewer},
      {"vertical, crowded", true, {0, 60}, every(300, -50, 9, 0, 7), {}, Fewer},
      {"int range", false, {200, 30}, Ticks{{INT32_MIN, 0, true}, {INT32_MAX, 199, true}}, {}, Any},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RulerWidget ruler;
    ruler.SetVertical(c.vertical);
    ruler.SetUnits(c.units);
    ruler.SetTicks(c.ticks);
    ruler.resize(c.size.width() > 0 ? c.size.width() : ruler.sizeHint().width(), c.size.height());
    const QFontMetrics metrics(ruler.font());
    const std::vector<RulerWidget::Label> labels = ruler.Labels();
    ASSERT_FALSE(labels.empty());
    std::vector<QString> texts;
    for (size_t i = 0; i < labels.size(); ++i) {
      const RulerWidget::Label& label = labels[i];
      texts.push_back(label.text);
      EXPECT_TRUE(ruler.rect().adjusted(1, 1, -1, -1).contains(label.box))
          << label.text.toStdString();
      EXPECT_GE(label.box.width(), metrics.horizontalAdvance(label.text));
      // A vertical ruler at its own width keeps a space's width free between its marks (the
      // pixels 0 to 8) and a label, and after it.
      if (c.vertical && c.size.width() == 0) {
        const int space = metrics.horizontalAdvance(QLatin1Char(' '));
        EXPECT_GE(label.box.left() - 9, space) << label.text.toStdString();
        EXPECT_GE(ruler.width() - 1 - label.box.right(), space) << label.text.toStdString();
      }
      if (i > 0) {
        const QRect& before = labels[i - 1].box;
        EXPECT_GT(
            c.vertical ? label.box.top() - before.bottom() : label.box.left() - before.right(), 4)
            << label.text.toStdString();
      }
      if (!c.units.isEmpty()) {
        const QRect caption = metrics.boundingRect(ruler.rect(),
                                                   c.vertical ? (Qt::AlignHCenter | Qt::AlignBottom)
                                                              : (Qt::AlignLeft | Qt::AlignVCenter),
                                                   c.units);
        EXPECT_FALSE(label.box.intersects(caption)) << label.text.toStdString();
      }
    }
    if (c.labelled == All) {
      EXPECT_EQ(labels.size(), c.ticks.size());
    }
    if (c.labelled == Fewer) {
      EXPECT_LT(labels.size(), c.ticks.size());
      for (size_t i = 2; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].toInt() - texts[i - 1].toInt(), texts[1].toInt() - texts[0].toInt())
            << texts[i].toStdString();
    }
    // The labels are painted where they are said to be: no ink right of a vertical ruler's marks,
    // or below a horizontal one's, outside the boxes and the caption.
    const QImage image = render(ruler);
    for (int y = 0; y < image.height(); ++y)
      for (int x = c.vertical ? 9 : 0; x < image.width(); ++x) {
        if (!c.vertical && y <= 8)
          continue;
        if (!dark(image, x, y))
          continue;
        const bool in_label = std::any_of(labels.begin(), labels.end(), [&](const auto& l) {
          return l.box.adjusted(-1, -1, 1, 1).contains(x, y);
        });
        const bool in_caption = !c.units.isEmpty() &&
                                metrics
                                    .boundingRect(ruler.rect(),
                                                  c.vertical ? (Qt::AlignHCenter | Qt::AlignBottom)
                                                             : (Qt::AlignLeft | Qt::AlignVCenter),
                                                  c.units)
                                    .adjusted(-1, -1, 1, 1)
                                    .contains(x, y);
        ASSERT_TRUE(in_label || in_caption) << "ink at " << x << "," << y;
      }
  }
}

}  // namespace
