/*
 * Tests the slider that shows a position in a recording, from its arithmetic to its behaviour on
 * the screen. The static mappings between pixel columns, millimetres and slider values are checked
 * with plain numbers first. Widget tests then open a recording built in memory and follow a
 * position through Open, Jump and clicks to the UserMove signal. The remaining tests cover the
 * notebook marks and the hover preview with its hide timer. The widget takes the recording as a
 * raw pointer, so the tests keep the recording alive longer than the widget.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <memory>

#include "data/data.h"
#include "widgets/data_position_widget.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

// Builds a recording from its range and notebook alone. The slider's maximum will be end + block,
// not end.
std::unique_ptr<Data> make_data(int start, int end, int block,
                                std::vector<quorvex_data_lib::NotebookRecord> notes = {})
{
  Data::Offline offline;
  offline.range.start_mm = start;
  offline.range.end_mm = end;
  offline.range.block_length = block;
  offline.notebook = std::move(notes);
  return std::make_unique<Data>(std::move(offline));
}

quorvex_data_lib::NotebookRecord note(int id, int coord, bool included)
{
  quorvex_data_lib::NotebookRecord r;
  r.id = id;
  r.mark_coord = coord;
  r.included = included;
  return r;
}

TEST(PositionMapping, ColumnToCoordinate)
{
  // 211 px wide: usable width 200, starting at column 5.
  struct Case
  {
    double x;
    int width, min, max;
    int coord;
  };
  // With 200 usable columns over 200000 mm, a column is worth 1000 mm: column 6 is one past the
  // start and gives 1000. Columns outside 5 to 205 give the nearer end. Fractions are rounded to a
  // whole column first, so 104.5 counts as 105 and 104.4 as 104, which gives 99000.
  const Case cases[] = {
      {105, 211, 0, 200000, 100000},
      {3, 211, 0, 200000, 0},
      {5, 211, 0, 200000, 0},
      {210, 211, 0, 200000, 200000},
      {205, 211, 0, 200000, 200000},
      {6, 211, 0, 200000, 1000},
      {104.5, 211, 0, 200000, 100000},
      {104.4, 211, 0, 200000, 99000},
      {55, 211, -1000, 1000, -500},
      {7, 211, 0, 3, 0},  // 2/200*3 = 0.03
      {105, 11, 50, 900, 50},
      {105, 5, 50, 900, 50},  // no usable width
      {105, 211, 70, 70, 70},
      {105, 211, 90, 10, 90},                       // empty range
      {105, 211, -2147483647 - 1, 2147483647, -1},  // whole int range: -0.5 rounds away from zero
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataPositionWidget::coord_at(c.x, c.width, c.min, c.max), c.coord)
        << c.x << " " << c.width << " [" << c.min << "," << c.max << "]";
}

TEST(PositionMapping, CoordinateToMarkColumn)
{
  struct Case
  {
    int c, width, min, max;
    int column;
  };
  // 1250 mm is 1.25 columns and lands on 5 + 1 = 6. The two sides differ: a coordinate past the
  // maximum stays at the last column, 205, while one below the minimum gives 0 rather than 5.
  // Column 0 also comes out when there is no usable width or the range is empty.
  const Case cases[] = {
      {100000, 211, 0, 200000, 105}, {0, 211, 0, 200000, 5},    {200000, 211, 0, 200000, 205},
      {250000, 211, 0, 200000, 205}, {-10, 211, 0, 200000, 0},  {1250, 211, 0, 200000, 6},
      {100000, 11, 0, 200000, 0},    {100000, 8, 0, 200000, 0}, {5, 211, 5, 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataPositionWidget::mark_column(c.c, c.width, c.min, c.max), c.column)
        << c.c << " " << c.width;
}

// QSlider and QStyle compute max - min in int: a range wider than INT_MAX is counted in steps.
TEST(PositionMapping, RangesWiderThanAnIntMapOntoTheSliderBothWays)
{
  struct Case
  {
    int32_t first, last;
    int64_t step;
  };
  // A step of 1 holds up to a width of exactly INT_MAX. Beyond that the steps listed match the
  // width divided by 2^30, rounded up: 2200000000 / 1073741824 = 2.05 gives 3.
  const Case cases[] = {
      {0, 200'000, 1},
      {1000, 504'096, 1},
      {-1000, -1000, 1},
      {INT_MIN, -1, 1},  // exactly INT_MAX wide
      {INT_MIN, 0, 2},
      {-1'100'000'000, 1'100'000'000, 3},
      {-2'000'000'000, 2'000'000'000, 4},
      {INT_MIN, INT_MAX, 4},
      {500, 100, 1},  // inverted: empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.first << ", " << c.last << "]");
    const auto m = DataPositionWidget::Mapping::For(c.first, c.last);
    // An inverted range counts as empty at its first coordinate, so [500, 100] is checked as [500,
    // 500].
    const int32_t last = std::max(c.first, c.last);
    EXPECT_EQ(m.step, c.step);
    // The subtraction is done in 64 bits, since a span that is too wide would overflow in the test
    // itself.
    EXPECT_LE(int64_t{m.value_max()} - m.value_min(), INT_MAX);
    EXPECT_EQ(m.to_coord(m.value_min()), c.first);
    EXPECT_EQ(m.to_coord(m.value_max()), last);
    EXPECT_EQ(m.to_value(c.first), m.value_min());
    EXPECT_EQ(m.to_value(last), m.value_max());
    // Off the range: the nearer end.
    EXPECT_EQ(m.to_coord(m.to_value(int64_t{c.first} - 5)), c.first);
    EXPECT_EQ(m.to_coord(m.to_value(int64_t{last} + 5)), last);
    int previous = m.value_min();
    for (int i = 0; i <= 8; ++i) {
      // Nine points from end to end, computed in 64 bits because the width alone can exceed an
      // int.
      const int64_t coord = c.first + (int64_t{last} - c.first) * i / 8;
      const int value = m.to_value(coord);
      // A larger coordinate must not map to a smaller slider value.
      EXPECT_GE(value, previous) << coord;
      previous = value;
      // A coordinate between two steps goes to the nearer one, so the error is at most half a
      // step: 1 for a step of 3, and 0 for a step of 1, where the round trip is exact.
      EXPECT_LE(std::llabs(m.to_coord(value) - coord), m.step / 2) << coord;
    }
  }
}

// Where the style draws the handle, in widget columns.
QRect handle_rect(const DataPositionWidget& w)
{
  QStyleOptionSlider option;
  // initFrom copies only what is common to widgets, such as the rectangle and palette. The
  // orientation, range and position have to be filled in by hand, or the style would place the
  // handle for a default slider.
  option.initFrom(&w);
  option.orientation = w.orientation();
  option.minimum = w.minimum();
  option.maximum = w.maximum();
  option.sliderPosition = w.sliderPosition();
  option.sliderValue = w.value();
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  return w.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &w);
}

TEST(DataPositionWidget, HandleAndClicksFollowTheCoordinateOverAnyRange)
{
  struct Case
  {
    int32_t start, end;  // the recording's range; the slider's runs one block further
  };
  const Case cases[] = {{0, 199'000},
                        {-2'000'000'000, 2'000'000'000},
                        {INT_MIN, INT_MAX - 1000},
                        {-1'500'000'000, 1'000'000'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.start << ", " << c.end << "]");
    auto data = make_data(c.start, c.end, 1000);
    DataPositionWidget w;
    w.resize(411, 30);
    w.Open(data.get());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, test_support::kPatienceMs));
    const int64_t first = c.start;
    // The extra block can pass INT_MAX, so the expected end is computed in 64 bits and cut there,
    // as the widget's own maximum is.
    const int64_t last = std::min<int64_t>(int64_t{c.end} + 1000, INT_MAX);
    EXPECT_EQ(w.coord(), c.start);
    int previous = -1;
    for (int i = 0; i <= 4; ++i) {
      const int64_t coord = first + (last - first) * i / 4;
      w.Jump(0, int(coord), 0);
      // Over a wide range the slider can stop only at multiples of the step, so the coordinate may
      // be off by half a step.
      EXPECT_LE(std::llabs(w.coord() - coord), w.mapping().step / 2) << coord;
      // The handle travels the width in proportion.
      const QRect handle = handle_rect(w);
      const int centre = handle.center().x();
      // The centre of the handle travels from half its width at the left to half its width before
      // the right edge, so its path is 411 less the handle's width. Two pixels are left for the
      // style's rounding.
      EXPECT_NEAR(centre, handle.width() / 2 + (411 - handle.width()) * i / 4, 2) << coord;
      // The strict increase catches a handle that sticks at one end, which is what an overflowing
      // range would lead to.
      EXPECT_GT(centre, previous) << coord;
      previous = centre;
    }
    // A click at a column sets the coordinate under it and reports it in mm.
    QSignalSpy moves(&w, &DataPositionWidget::UserMove);
    // Of 411 columns 400 are usable, starting at 5, so these five clicks fall on the start, the
    // quarters and the end of the range.
    for (const int x : {5, 105, 205, 305, 405}) {
      QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
      const int expected = DataPositionWidget::coord_at(x, 411, int(first), int(last));
      EXPECT_LE(std::llabs(int64_t{w.coord()} - expected), w.mapping().step / 2) << x;
      // last() needs a non-empty list. The check after the loop makes sure that the clicks did
      // emit, so this condition cannot hide a silent widget.
      if (!moves.isEmpty()) {
        EXPECT_EQ(moves.last().at(0).toInt(), w.coord()) << x;
      }
    }
    EXPECT_FALSE(moves.isEmpty());
  }
}

TEST(DataPositionWidget, OpenSetsRangeValueAndMarks)
{
  auto data = make_data(1000, 500000, 4096, {note(3, 7000, true), note(1, 5000, false)});
  DataPositionWidget w;
  QSignalSpy moves(&w, &DataPositionWidget::UserMove);
  w.Open(data.get());
  EXPECT_TRUE(w.isEnabled());
  EXPECT_EQ(w.minimum(), 1000);
  EXPECT_EQ(w.maximum(), 504096);
  EXPECT_EQ(w.value(), 1000);
  // Opening a recording reports its start through the same signal as a user's move.
  ASSERT_FALSE(moves.isEmpty());
  EXPECT_EQ(moves.last().at(0).toInt(), 1000);
  // Record id order.
  EXPECT_EQ(w.marks(), (std::vector<DataPositionWidget::Mark>{{5000, false}, {7000, true}}));

  // Records are removed by id, so this takes away the note at 5000. The widget learns of it
  // through UpdateNotebook.
  data->GetNotebook()->records().erase(1);
  w.UpdateNotebook();
  EXPECT_EQ(w.marks(), (std::vector<DataPositionWidget::Mark>{{7000, true}}));

  // Opening null closes the recording: the range, value and marks must go, not just the enabled
  // state.
  w.Open(nullptr);
  EXPECT_FALSE(w.isEnabled());
  EXPECT_EQ(w.minimum(), 0);
  EXPECT_EQ(w.maximum(), 0);
  EXPECT_EQ(w.value(), 0);
  EXPECT_TRUE(w.marks().empty());
}

TEST(DataPositionWidget, RangeEndingNearTheIntLimitDoesNotWrap)
{
  // 2147483000 + 100000 = 2147583000 is larger than an int can hold, so the maximum has to stop at
  // 2147483647.
  auto data = make_data(2147480000, 2147483000, 100000);
  DataPositionWidget w;
  w.Open(data.get());
  EXPECT_EQ(w.minimum(), 2147480000);
  EXPECT_EQ(w.maximum(), 2147483647);
}

TEST(DataPositionWidget, JumpMovesSilently)
{
  auto data = make_data(0, 100000, 1000);
  DataPositionWidget w;
  w.Open(data.get());
  QSignalSpy moves(&w, &DataPositionWidget::UserMove);
  w.Jump(3, 42000, 17);
  EXPECT_EQ(w.value(), 42000);
  EXPECT_EQ(moves.count(), 0);
  // Signals must be working again after the silent jump; the setValue below confirms it with
  // exactly one signal.
  EXPECT_FALSE(w.signalsBlocked());
  w.setValue(43000);
  ASSERT_EQ(moves.count(), 1);
  EXPECT_EQ(moves.at(0).at(0).toInt(), 43000);
}

// An open, visible slider 211 pixels wide over 0 to 200000 mm, so that column 5 + n stands for n *
// 1000 mm. Notes 1 and 2 share a coordinate but differ in being included.
class SliderTest : public testing::Test
{
protected:
  void SetUp() override
  {
    m_data = make_data(0, 199000, 1000,
                       {note(1, 150000, false), note(2, 150000, true), note(3, 50000, false)});
    m_slider.resize(211, 30);
    m_slider.Open(m_data.get());
    m_slider.show();
    // Clicks, grabbing and hovering need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_slider, test_support::kPatienceMs));
    ASSERT_EQ(m_slider.maximum(), 200000);
  }

  // Declared before the slider so that it is destroyed after it; the slider is given a raw pointer
  // to it.
  std::unique_ptr<Data> m_data;
  DataPositionWidget m_slider;
};

TEST_F(SliderTest, LeftClickJumpsRightClickDoesNot)
{
  QSignalSpy moves(&m_slider, &DataPositionWidget::UserMove);
  // Columns 3 and 210 lie outside the usable width and give the ends of the range. The last click
  // leaves 50000, the value the right click must not change.
  const std::pair<int, int> clicks[] = {{105, 100000}, {3, 0}, {210, 200000}, {55, 50000}};
  for (auto [x, value] : clicks) {
    QTest::mouseClick(&m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
    EXPECT_EQ(m_slider.value(), value) << x;
  }
  EXPECT_FALSE(moves.isEmpty());
  moves.clear();
  QTest::mouseClick(&m_slider, Qt::RightButton, Qt::NoModifier, QPoint(150, 15));
  EXPECT_EQ(m_slider.value(), 50000);
  EXPECT_EQ(moves.count(), 0);
}

TEST_F(SliderTest, IncludedMarksAreRedAndWinOnSharedCoordinates)
{
  const QImage image = m_slider.grab().toImage();
  // Row 0 is above the groove and the handle: only the marks are there.
  EXPECT_EQ(image.pixelColor(155, 0), QColor(Qt::red));  // 150000 mm: included and not
  // The column is 5 + 50000 / 1000 = 55. The exact shade is left open: it has to differ from red
  // and from the background at column 80, where there is no mark.
  const QColor grey = image.pixelColor(55, 0);           // 50000 mm: not included
  EXPECT_NE(grey, QColor(Qt::red));
  EXPECT_NE(grey, image.pixelColor(80, 0));  // differs from the background
}

TEST_F(SliderTest, HoverAsksForAPreviewOnlyWithoutButtons)
{
  std::vector<std::tuple<QSize, int, int>> calls;
  m_slider.SetImageSource([&calls](const QSize& size, int mm, int scale) {
    calls.emplace_back(size, mm, scale);
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    return img;
  });
  // Column 105 stands for (105 - 5) * 1000 = 100000 mm, the position the image source must be
  // asked for.
  QTest::mouseMove(&m_slider, QPoint(105, 10));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(QSize(300, 200), 100000, 20000));
  EXPECT_TRUE(m_slider.preview()->isVisible());
  EXPECT_EQ(m_slider.preview()->picture()->pixmap(Qt::ReturnByValue).size(), QSize(300, 200));

  // A move with a button held hides the preview and asks for nothing.
  QMouseEvent drag(QEvent::MouseMove, QPointF(60, 10), m_slider.mapToGlobal(QPoint(60, 10)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the event before it returns, so the results can be checked at once.
  QCoreApplication::sendEvent(&m_slider, &drag);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_FALSE(m_slider.preview()->isVisible());

  // A null image shows nothing.
  m_slider.SetImageSource([](const QSize&, int, int) { return QImage(); });
  // The preview is already hidden by the drag, so this move would show it again if a null image
  // were accepted.
  QTest::mouseMove(&m_slider, QPoint(120, 10));
  EXPECT_FALSE(m_slider.preview()->isVisible());
}

// A slider left alone wakes nothing: the preview's hide timer runs only while the preview shows,
// and hides it once the pointer has left the slider.
TEST_F(SliderTest, ThePreviewsHideTimerRunsOnlyWhileItShows)
{
  // Counts the active timers among the slider's descendants at any depth, so it would also notice
  // a timer other than the preview's.
  const auto running = [this] {
    int active = 0;
    for (const QTimer* timer : m_slider.findChildren<QTimer*>())
      active += timer->isActive();
    return active;
  };
  EXPECT_EQ(running(), 0) << "an idle slider";
  // Being a child of the preview is what lets the count above find this timer; otherwise a result
  // of 0 would say nothing about it.
  ASSERT_EQ(m_slider.preview()->hide_timer()->parent(), m_slider.preview());
  m_slider.SetImageSource([](const QSize& size, int, int) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    return img;
  });
  // The pointer has to be over the slider, or a shot of the timer could hide the preview before
  // the checks below.
  QCursor::setPos(m_slider.mapToGlobal(QPoint(105, 10)));
  QTest::mouseMove(&m_slider, QPoint(105, 10));
  ASSERT_TRUE(m_slider.preview()->isVisible());
  EXPECT_TRUE(m_slider.preview()->hide_timer()->isActive());
  // The pointer leaves: the timer's next shot hides the preview, and stops.
  QCursor::setPos(m_slider.mapToGlobal(QPoint(105, 300)));
  // Row 300 is far below the slider, which is 30 pixels high. Hiding depends on a timer shot, so
  // the test waits for it instead of checking at once.
  ASSERT_TRUE(test_support::WaitUntil([this] { return !m_slider.preview()->isVisible(); }));
  EXPECT_EQ(running(), 0);
}

}  // namespace
