/*
 * Drives a lens view from a main view and checks what the lens takes over and paints. Both show
 * the same recording, opened from a test server. The fixture's tests show the lens at a chosen
 * size, move the mouse over a band of the main view and call UpdateLens, which works from the main
 * view's last cursor position, areas and settings. A later change in the main view reaches the
 * lens with the next UpdateLens. Results are read from the lens's getters, its signals or the
 * pixels of a grabbed frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>

#include "draw_widget/draw_data_lens_widget.h"
#include "draw_widget/view_fixture.h"
#include "support/wait_until.h"

namespace {

using namespace view_test;

// Counts the frames that reach the overlay, and the repaints asked for through update() (an
// exposure, when another test's window on the shared display moves away, asks for none).
class CountingLens : public DrawDataLensWidget
{
public:
  using DrawDataLensWidget::DrawDataLensWidget;
  int frames = 0;
  int update_requests = 0;

protected:
  void post_draw(QSize size) override
  {
    ++frames;
    DrawDataLensWidget::post_draw(size);
  }
  bool event(QEvent* e) override
  {
    if (e->type() == QEvent::UpdateRequest)
      ++update_requests;
    return DrawDataLensWidget::event(e);
  }
};

// Delivers what is posted now, the repaints asked for included.
void DeliverPosted()
{
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

class LensView : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qRegisterMetaType<size_t>("size_t");
    Show(main);
    data = Open(server, main);
    lens.SetData(data.get());
  }
  // Both views let go of the recording before the members are destroyed: data is declared last and
  // so is destroyed first.
  void TearDown() override
  {
    lens.SetData(nullptr);
    main.SetData(nullptr);
  }

  // Puts the main cursor in the middle of the first band with channels; returns the band.
  size_t PointAtFirstBand()
  {
    // Coordinate bars and bands for which GetBar gives nothing are passed over. The move is sent
    // to the window, so the main view records it as its last position, from which UpdateLens
    // starts. Without a band the test is marked failed but runs on with index 0.
    const auto& calc = main.GetAreas();
    for (size_t i = 0; i < calc.GetAreaCount(); ++i)
      if (!calc.IsCoordBar(i))
        if (const auto bar = calc.GetBar(i, nullptr)) {
          QTest::mouseMove(main.windowHandle(), QPoint(kWidth / 2, bar->a + bar->height() / 2));
          EXPECT_EQ(main.GetLastPos().area, i);
          return i;
        }
    ADD_FAILURE() << "no band";
    return 0;
  }

  void ShowLens(int w, int h)
  {
    lens.resize(w, h);
    lens.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lens, test_support::kPatienceMs));
  }

  // Pixels of exactly `colour` in column x, rows 10..height-10.
  static int InColumn(const QImage& image, int x, const QColor& colour)
  {
    // At a lens height of 200 this covers rows 10 to 189, so a full line gives 180 pixels. The
    // tests ask for more than 10, which leaves room for parts painted over.
    return Count(image, QRect(x, 10, 1, image.height() - 20), colour);
  }

  data_server::TestServer server;
  DrawDataWidget main;
  CountingLens lens;
  std::unique_ptr<Data> data;
};

// Height 9 is too low to update, 10 updates without delay ticks, 11 has both. The heights rise on
// one lens, so the empty delay ticks at 9 and 10 are checked before any have been made.
TEST_F(LensView, HeightsNineTenEleven)
{
  PointAtFirstBand();
  struct Case
  {
    int height;
    bool updates;
    bool vertical_ticks;
  };
  for (const Case c : {Case{9, false, false}, Case{10, true, false}, Case{11, true, true}}) {
    ShowLens(300, c.height);
    // A new spy for each height, so the count of 1 belongs to this update alone.
    QSignalSpy ticks(&lens, &DrawDataLensWidget::lens_tick_updated);
    EXPECT_EQ(lens.UpdateLens(main, true), c.updates) << c.height;
    EXPECT_EQ(!lens.GetTicks(true).empty(), c.vertical_ticks) << c.height;
    if (c.updates) {
      EXPECT_EQ(ticks.count(), 1);
      EXPECT_FALSE(lens.GetTicks(false).empty());
    }
  }
}

TEST_F(LensView, FollowsTheMainCursorBandAndCentre)
{
  ShowLens(400, 200);
  const size_t band = PointAtFirstBand();
  QSignalSpy cursor(&lens, &DrawDataWidget::cursor_position);
  // No reset is asked for, yet the scale is worked out below: a new lens starts with a fresh scale
  // pending.
  ASSERT_TRUE(lens.UpdateLens(main, false));
  ASSERT_EQ(lens.GetAreas().GetAreaCount(), 1u);
  EXPECT_EQ(lens.GetAreas().GetKeys(0), main.GetAreas().GetKeys(band));
  const auto [left, right] = lens.GetCoords();
  EXPECT_NEAR((left + right) / 2, main.GetLastPos().mm, 1.0);
  ASSERT_EQ(cursor.count(), 1);
  EXPECT_EQ(cursor.at(0).at(1).toInt(), static_cast<int>(std::lround(main.GetLastPos().mm)));
  // The lens holds a single band, so its own index is 0 whichever band the main view pointed at.
  EXPECT_EQ(lens.GetLastPos().area, 0u);
  // Magnified by lens height / band height in both directions.
  const auto bar = main.GetAreas().GetBar(band, nullptr);
  ASSERT_TRUE(bar);
  // 200 is the lens height. A band 100 rows high at main scale 20000 would give 100 * 20000 / 200
  // = 10000. The 64-bit product avoids an int overflow, and the division drops the fraction.
  EXPECT_EQ(lens.GetScale(), static_cast<int>(int64_t{bar->height()} * main.GetScale() / 200));

  // Without reset and with no fresh scale pending, the scale stays.
  lens.SetScale(5000);
  ASSERT_TRUE(lens.UpdateLens(main, false));
  EXPECT_EQ(lens.GetScale(), 5000);
  lens.ResetScale();
  ASSERT_TRUE(lens.UpdateLens(main, false));
  EXPECT_NE(lens.GetScale(), 5000);
}

TEST_F(LensView, DelaysRunByTheSetting)
{
  ShowLens(400, 200);
  PointAtFirstBand();
  ASSERT_TRUE(lens.UpdateLens(main, false));
  areas::Calc::Bar delays(0, 0);
  ASSERT_TRUE(lens.GetAreas().GetBar(0, &delays));
  // With equal ends the order of top and bottom could not be told apart below.
  ASSERT_NE(delays.a, delays.b);
  const auto [top, bottom] = lens.GetDelays();
  EXPECT_EQ(top, std::max(delays.a, delays.b));
  EXPECT_EQ(bottom, std::min(delays.a, delays.b));
  DrawParameters below;
  // Set on the main view; the lens follows at its next update. By default the greater delay is on
  // top, now the band's first delay is.
  below.delays_greater_below = 1;
  main.SetParams(nullptr, &below, nullptr, nullptr);
  ASSERT_TRUE(lens.UpdateLens(main, false));
  EXPECT_EQ(lens.GetDelays(), std::make_pair(delays.a, delays.b));
  // The delay ticks start at the top value.
  ASSERT_FALSE(lens.GetTicks(true).empty());
  EXPECT_GE(lens.GetTicks(true).front().value, delays.a);
}

// A repeated column moves one to the right of the mark before it. In the second list the last 5
// stays, since it does not directly follow the first one.
TEST(LensMarks, FanOut)
{
  EXPECT_EQ(DrawDataLensWidget::fan_out({5, 5, 5, 9}), (std::vector<int>{5, 6, 7, 9}));
  EXPECT_EQ(DrawDataLensWidget::fan_out({5, 9, 9, 5}), (std::vector<int>{5, 9, 10, 5}));
  EXPECT_TRUE(DrawDataLensWidget::fan_out({}).empty());
}

TEST_F(LensView, MarksOnOneColumnFanOutAndIdenticalMarksDoNotRepaint)
{
  ShowLens(400, 200);
  PointAtFirstBand();
  ASSERT_TRUE(lens.UpdateLens(main, false));
  const int coord = static_cast<int>(std::lround(lens.GetLastPos().mm));
  const int column = lens.position().GetPX(coord);
  const QColor c1(255, 0, 255), c2(0, 160, 0), c3(255, 128, 0), c4(0, 0, 0);
  // Three marks share one coordinate and so one column; the fourth lies 20000 further on and is
  // checked only if it falls inside the image.
  const std::vector<DrawDataLensWidget::AscanCoord> marks{{coord, {1, 1}, c1, "a"},
                                                          {coord, {1, 2}, c2, "b"},
                                                          {coord, {1, 3}, c3, "c"},
                                                          {coord + 20000, {1, 4}, c4, "d"}};
  lens.SetAscanCoords(marks);
  const QImage image = lens.grabFramebuffer();
  EXPECT_GT(InColumn(image, column, c1), 10);
  EXPECT_GT(InColumn(image, column + 1, c2), 10);
  EXPECT_GT(InColumn(image, column + 2, c3), 10);
  // The lines are one pixel wide: the first does not spill into the second's column, nor the third
  // beyond its own.
  EXPECT_EQ(InColumn(image, column + 1, c1), 0);
  EXPECT_EQ(InColumn(image, column + 3, c3), 0);
  const int far = lens.position().GetPX(coord + 20000);
  if (far >= 0 && far < image.width()) {
    EXPECT_GT(InColumn(image, far, c4), 10);
  }

  // Repaints still posted from the steps above are delivered first, or they would be counted
  // against the identical marks.
  DeliverPosted();
  lens.update_requests = 0;
  lens.SetAscanCoords(marks);
  DeliverPosted();
  EXPECT_EQ(lens.update_requests, 0);
  auto relabelled = marks;
  // A changed label alone makes the marks differ, so this time a repaint is due.
  relabelled[1].label = "B";
  lens.frames = 0;
  lens.SetAscanCoords(relabelled);
  EXPECT_TRUE(test_support::WaitUntil([&] { return lens.frames >= 1; }));
  EXPECT_GE(lens.update_requests, 1);
}

// A channel shifted by s draws the echo it recorded at c + s at column c; the mark of that echo
// (its recorded coordinate) stands there too, not at c + s or c + 2s.
TEST_F(LensView, MarksOfAShiftedChannelStandWhereItsEchoesAreDrawn)
{
  ShowLens(400, 200);
  const size_t band = PointAtFirstBand();
  const data::ChannelKey key = *main.GetAreas().GetKeys(band).begin();
  ASSERT_TRUE(lens.UpdateLens(main, false));
  const auto [left, right] = lens.GetCoords();
  // A fifth of the visible width, both ways. In a lens 400 wide with the cursor at column 200,
  // coord + shift falls near column 280 and coord + 2 * shift near 360, so the wrong places are
  // inside the image too.
  for (const int shift :
       {static_cast<int>((right - left) / 5), -static_cast<int>((right - left) / 5)}) {
    SCOPED_TRACE(shift);
    const shifts::Values shifts{{key, shift}};
    main.SetParams(nullptr, nullptr, &shifts, nullptr);
    ASSERT_TRUE(lens.UpdateLens(main, false));
    ASSERT_EQ(lens.GetShifts().get(key, 0), shift);
    const int coord = static_cast<int>(std::lround(lens.GetLastPos().mm));
    const QColor c(255, 0, 255);
    lens.SetAscanCoords({{coord + shift, key, c, "s"}});
    const QImage image = lens.grabFramebuffer();
    const int column = lens.position().GetPX(coord);
    // The right and the wrong column must be clearly apart, or the zero counts below would prove
    // nothing.
    ASSERT_GT(std::abs(lens.position().GetPX(coord + shift) - column), 8);
    EXPECT_GT(InColumn(image, column, c), 10);
    EXPECT_EQ(InColumn(image, lens.position().GetPX(coord + shift), c), 0);
    EXPECT_EQ(InColumn(image, lens.position().GetPX(coord + 2 * shift), c), 0);
  }
}

TEST_F(LensView, GridOnlyOnMajorTicksAndOnlyWhenShown)
{
  ShowLens(400, 200);
  PointAtFirstBand();
  ASSERT_TRUE(lens.UpdateLens(main, false));
  const QColor green(0, 255, 0);
  const auto vertical = lens.GetTicks(true);
  const auto horizontal = lens.GetTicks(false);
  ASSERT_FALSE(horizontal.empty());

  lens.SetShowGrid(false, green);
  QImage image = lens.grabFramebuffer();
  // No green without the grid, so the green pixels found later come from the grid.
  EXPECT_EQ(Count(image, image.rect(), green), 0);

  lens.SetShowGrid(true, green);
  image = lens.grabFramebuffer();
  // Rows of major delay ticks are green across; other rows only where a major column crosses.
  std::set<int> major_rows, major_columns;
  // Major rows are left out when columns are counted, since a green row crosses minor columns too.
  for (const auto& t : vertical)
    if (t.major)
      major_rows.insert(t.pos);
  for (const auto& t : horizontal)
    if (t.major)
      major_columns.insert(t.pos);
  for (const auto& t : horizontal) {
    if (t.pos < 0 || t.pos >= image.width())
      continue;
    int green_rows = 0;
    for (int y = 0; y < image.height(); ++y)
      if (!major_rows.count(y) && QColor(image.pixel(t.pos, y)) == green)
        ++green_rows;
    if (t.major) {
      EXPECT_GT(green_rows, image.height() / 2) << t.pos;
    } else if (!major_columns.count(t.pos)) {
      EXPECT_EQ(green_rows, 0) << t.pos;
    }
  }
  for (const int row : major_rows) {
    if (row >= 0 && row < image.height()) {
      EXPECT_GT(Count(image, QRect(0, row, image.width(), 1), green), image.width() / 2) << row;
    }
  }
}

}  // namespace
