#include "data_draw/draw_position.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace data_draw {
namespace {

// Every model runs on a screen of a width its test chooses.
DrawPosition::ScreenWidthSource screen(int width)
{
  return [width] { return width; };
}

class DrawPositionTest : public ::testing::Test
{};

TEST_F(DrawPositionTest, TileSizeFollowsScaleAndCap)
{
  struct Case
  {
    int scale;
    int mm;
    int px;
  };
  const Case cases[] = {{10, 11, 2048},         {1000, 1067, 2048}, {100000, 100000, 1920},
                        {1000000, 100000, 192}, {5, 11, 2048},      {2000000, 100000, 192}};
  for (const auto& c : cases) {
    DataTexturePos pos(1920);
    pos.SetScale(c.scale);
    EXPECT_EQ(pos.mm_per_tex(), c.mm) << c.scale;
    EXPECT_EQ(pos.px_per_tex(), c.px) << c.scale;
  }
}

TEST_F(DrawPositionTest, DegenerateScreensStillGiveTiles)
{
  // A huge width would round a tile at scale 10 to 0 mm; a width of 1 caps the tile below a pixel.
  for (int width : {-5, 0, 1, 3, 100000000}) {
    for (int scale : {10, 1000, 1000000}) {
      DataTexturePos pos(width);
      pos.SetScale(scale);
      EXPECT_GE(pos.mm_per_tex(), 1) << width << " " << scale;
      EXPECT_GE(pos.px_per_tex(), 1) << width << " " << scale;
      const auto spans = pos.GetPositions(500, 12345.0, WndAnchor::Center());
      EXPECT_GE(spans.size(), 1u);
      EXPECT_LE(spans.size(), 501u);
    }
  }
  // No screen at all: the model falls back to a sane width.
  for (int width : {0, -1}) {
    DrawPosition position(screen(width));
    EXPECT_EQ(position.ScreenWidth(), DrawPosition::kFallbackScreenPx);
    EXPECT_EQ(position.texture_pos().mm_per_tex(), 1067);
  }
}

TEST_F(DrawPositionTest, TilesCoverTheViewOnTileMultiples)
{
  for (int scale : {10, 333, 1000, 15000, 100000, 1000000}) {
    for (double coord : {-1e6, -5000.5, -1.0, 0.0, 1.0, 4739.5, 123456.7, 500000.0, 3e6}) {
      for (int width : {0, 1, 1000, 1920, 2048, 2049, 5000}) {
        DataTexturePos pos(1920);
        pos.SetScale(scale);
        const auto spans = pos.GetPositions(width, coord, WndAnchor::Center());
        ASSERT_FALSE(spans.empty());
        EXPECT_LE(spans.front().px_left, 0);
        EXPECT_GE(spans.back().px_right, width);
        for (size_t i = 0; i < spans.size(); ++i) {
          const auto& s = spans[i];
          EXPECT_EQ(s.px_right - s.px_left, pos.px_per_tex());
          EXPECT_EQ(s.mm_right - s.mm_left, pos.mm_per_tex());
          EXPECT_EQ(((s.mm_left % pos.mm_per_tex()) + pos.mm_per_tex()) % pos.mm_per_tex(), 0);
          if (i) {
            EXPECT_EQ(s.px_left, spans[i - 1].px_right);
            EXPECT_EQ(s.mm_left, spans[i - 1].mm_right);
          }
          // No tile is built that no column shows.
          if (width > 0) {
            EXPECT_GT(s.px_right, 0) << scale << " " << coord << " " << width;
            EXPECT_LT(s.px_left, width) << scale << " " << coord << " " << width;
          }
        }
        // The first tile holds the millimetre at the centre of column 0 (the pixel it supplies;
        // the column's left edge may lie up to half a pixel before a tile that starts at it).
        const double left = pos.pos2coord(coord, WndAnchor::Center().px(width), 0);
        const double centre = width > 0 ? left + pos.px2mm(1) / 2 : left;
        EXPECT_LE(spans.front().mm_left, centre + 1e-6);
        EXPECT_GT(spans.front().mm_right, centre - 1e-6);
      }
    }
  }
}

// A view at or past the ends of int32 (a --coord of +-2147483647, a lying server's range, paging
// on and on): tiles still cover the view, their millimetres stay within int and never wrap, and
// the column arithmetic stays defined.
TEST_F(DrawPositionTest, ViewsAtTheInt32LimitsNeverWrap)
{
  for (int scale : {10, 1000, 1000000}) {
    for (double coord :
         {double(INT_MAX), double(INT_MIN), double(INT_MAX) - 500.0, 1e12, -1e12, std::nan("")}) {
      DataTexturePos pos(1920);
      pos.SetScale(scale);
      const int width = 5000;
      const auto spans = pos.GetPositions(width, coord, WndAnchor::Center());
      ASSERT_FALSE(spans.empty());
      EXPECT_LE(spans.front().px_left, 0);
      EXPECT_GE(spans.back().px_right, width);
      for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_LE(spans[i].mm_left, spans[i].mm_right) << coord;
        if (i) {
          EXPECT_LE(spans[i - 1].mm_right, spans[i].mm_left) << coord;
        }
      }
      // A millimetre far to the other side lies left (right) of the view, however far.
      if (!std::isnan(coord)) {
        const int px = pos.coord2px(coord, width / 2, coord > 0 ? -1e15 : 1e15);
        EXPECT_TRUE(coord > 0 ? px < 0 : px > width) << coord << " " << px;
      }
    }
  }
}

TEST_F(DrawPositionTest, DocumentedExampleTile)
{
  DrawPosition position(screen(1920));
  position.SetSize(QSize(1000, 300));
  position.SetCoord(5000);
  const auto tiles = position.GetPositions();
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0].mm_start, 4268);
  EXPECT_EQ(tiles[0].mm_length, 1067);
  EXPECT_EQ(tiles[0].rect, QRect(QPoint(-905, 0), QPoint(1142, 299)));
  EXPECT_NEAR(position.GetMM(0), 4739.5, 0.01);

  DrawPosition empty(screen(1920));
  EXPECT_EQ(empty.GetPositions().size(), 1u);

  DataTexturePos pos(1920);
  const auto spans = pos.GetPositions(100, -1.0, WndAnchor::Left());
  EXPECT_EQ(spans.front().mm_left, -1067);

  // The widest scale on a 1920 px screen, the view's left edge on coordinate 0: column 0 comes
  // out a hair below 0, and still the first tile starts at 0 and ten tiles cover the view.
  pos.SetScale(1000000);
  const auto widest = pos.GetPositions(1920, 500000.0, WndAnchor::Center());
  ASSERT_EQ(widest.size(), 10u);
  EXPECT_EQ(widest.front().mm_left, 0);
  EXPECT_EQ(widest.front().px_left, 0);
  EXPECT_EQ(widest.back().px_right, 1920);
}

TEST_F(DrawPositionTest, PixelAndMillimetreAreInverse)
{
  for (int scale : {10, 777, 1000, 250000, 1000000}) {
    DrawPosition position(screen(1920));
    position.SetSize(QSize(1500, 10));
    position.SetCoord(-98765.25);
    position.SetScale(scale, WndAnchor::Center());
    for (int x = -10; x <= 1510; ++x)
      ASSERT_EQ(position.GetPX(position.GetMM(x)), x) << scale << " " << x;
  }
}

TEST_F(DrawPositionTest, ScaleRequestsAreClampedAndDoNotShiftBeyondALimit)
{
  struct Case
  {
    int from;
    int request;
    int reached;
  };
  const Case cases[] = {
      {1000, 5, 10}, {1000, 2000000, 1000000}, {10, 6, 10}, {1000000, 1000001, 1000000}};
  for (const auto& c : cases) {
    DrawPosition position(screen(1920));
    position.SetSize(QSize(1920, 10));
    position.SetScale(c.from, WndAnchor::Center());
    position.SetCoord(50000);
    std::vector<int> told;
    position.SetScaleListener([&told](int s) { told.push_back(s); });
    const double left = position.GetMM(0);
    position.SetScale(c.request, WndAnchor::Left());
    EXPECT_EQ(position.GetScale(), c.reached);
    EXPECT_EQ(told, std::vector<int>{c.reached});
    // The millimetre at the left edge stays where it was, up to the rounding of the tile length
    // (a fraction of a percent of the view); moving by the requested scale would shift it by a
    // quarter of the view or more.
    const double view_mm = position.GetMM(1920) - position.GetMM(0);
    EXPECT_NEAR(position.GetMM(0), left, 0.02 * view_mm) << c.from << " -> " << c.request;
    // At a limit the view does not move at all.
    if (c.from == c.reached) {
      EXPECT_DOUBLE_EQ(position.GetCoord(), 50000);
    }
  }
}

// A recording of short blocks allows only narrower scales: setting, zooming and dragging stop at
// its widest, a wider scale already set is narrowed around the centre, and the bound itself stays
// within the program's scales.
TEST_F(DrawPositionTest, TheWidestScaleBoundsEveryWayOfWidening)
{
  DrawPosition position(screen(1920));
  position.SetSize(QSize(1920, 10));
  position.SetScale(40000, WndAnchor::Center());
  position.SetCoord(50000);
  std::vector<int> told;
  position.SetScaleListener([&told](int s) { told.push_back(s); });
  position.SetWidestScale(10000);
  EXPECT_EQ(position.GetScale(), 10000);
  EXPECT_DOUBLE_EQ(position.GetCoord(), 50000);
  EXPECT_EQ(told, std::vector<int>{10000});

  position.SetScale(2000000, WndAnchor::Left());
  EXPECT_EQ(position.GetScale(), 10000);
  position.Zoom(60, false, WndAnchor::Center());
  EXPECT_EQ(position.GetScale(), 10000);
  position.StartDrag(QPoint(300, 100), false, true);
  EXPECT_TRUE(position.Drag(QPoint(300, 400), false, true));
  EXPECT_EQ(position.GetScale(), 10000);
  position.EndDrag();
  position.SetScale(3000, WndAnchor::Center());
  EXPECT_EQ(position.GetScale(), 3000);

  const std::pair<long long, int> bounds[] = {
      {1, DataTexturePos::kMinScale},
      {10000LL * 1000000, DataTexturePos::kMaxScale},
      {1000000, 1000000},
  };
  for (const auto& [widest, held] : bounds) {
    position.SetWidestScale(widest);
    EXPECT_EQ(position.texture_pos().widest_scale(), held);
    position.SetScale(2000000, WndAnchor::Center());
    EXPECT_EQ(position.GetScale(), held);
  }
}

TEST_F(DrawPositionTest, ZoomTable)
{
  struct Case
  {
    int from;
    bool in;
    int result;
  };
  const Case cases[] = {{10, true, 10}, {10, false, 16}, {1000, true, 600}, {1000, false, 1666}};
  for (const auto& c : cases) {
    DrawPosition position(screen(1920));
    position.SetScale(c.from, WndAnchor::Center());
    position.SetCoord(777);
    position.Zoom(60, c.in, WndAnchor::Center());
    EXPECT_EQ(position.GetScale(), c.result) << c.from << (c.in ? " in" : " out");
    EXPECT_DOUBLE_EQ(position.GetCoord(), 777);
  }
}

TEST_F(DrawPositionTest, LeftAnchorKeepsTheLeftEdge)
{
  DrawPosition position(screen(1920));
  position.SetSize(QSize(1920, 10));
  position.SetCoord(10000);
  const double left = position.GetMM(0);
  position.SetScale(3000, WndAnchor::Left());
  EXPECT_NEAR(position.GetMM(0), left, 1.0);
  EXPECT_NE(position.GetCoord(), 10000);
}

TEST_F(DrawPositionTest, StepMovesByAShareOfTheView)
{
  DrawPosition position(screen(1920));
  position.SetSize(QSize(2048, 10));
  position.SetCoord(0);
  position.Step(60);
  EXPECT_NEAR(position.GetCoord(), 0.6 * 1067, 1e-9);
  position.Step(-60);
  EXPECT_NEAR(position.GetCoord(), 0, 1e-9);
}

TEST_F(DrawPositionTest, PanDragFollowsThePointerAndCommitsOnRelease)
{
  DrawPosition position(screen(1920));
  position.SetSize(QSize(2048, 10));
  position.SetCoord(1000);
  position.StartDrag(QPoint(500, 5), true, false);
  EXPECT_TRUE(position.Drag(QPoint(700, 5), true, false));
  // Dragging right shows smaller coordinates; reads include the offset, the coordinate not yet.
  EXPECT_NEAR(position.GetMM(WndAnchor::Center()), 1000 - 200 * 1067.0 / 2048, 1e-9);
  EXPECT_DOUBLE_EQ(position.GetCoord(), 1000);
  EXPECT_FALSE(position.Drag(QPoint(800, 5), false, true));
  EXPECT_TRUE(position.EndDrag());
  EXPECT_NEAR(position.GetCoord(), 1000 - 200 * 1067.0 / 2048, 1e-9);

  position.StartDrag(QPoint(10, 5), true, false);
  EXPECT_FALSE(position.EndDrag()) << "a click without motion moves nothing";
  EXPECT_FALSE(position.Drag(QPoint(50, 5), true, false)) << "no drag after release";
}

TEST_F(DrawPositionTest, ScaleDragKeepsThePressedMillimetreUnderThePointer)
{
  DrawPosition position(screen(1920));
  position.SetSize(QSize(1920, 10));
  position.SetCoord(20000);
  std::vector<int> told;
  position.SetScaleListener([&told](int s) { told.push_back(s); });
  position.StartDrag(QPoint(300, 100), true, true);
  const double pressed = position.GetMM(300);
  EXPECT_TRUE(position.Drag(QPoint(400, 130), true, true));
  EXPECT_EQ(position.GetScale(), 2000);
  EXPECT_NEAR(position.GetMM(400), pressed, 1e-6);
  EXPECT_TRUE(position.Drag(QPoint(400, 70), false, true));
  EXPECT_EQ(position.GetScale(), 500);
  EXPECT_EQ(told, (std::vector<int>{2000, 500}));
  EXPECT_TRUE(position.EndDrag());
  EXPECT_EQ(position.GetScale(), 500);
  EXPECT_NEAR(position.GetMM(400), pressed, 1e-6);
}

TEST_F(DrawPositionTest, ScaleDragDistanceIsInLogicalPixels)
{
  struct Case
  {
    int ratio;
    int dy;  // device pixels
    int scale;
  };
  const Case cases[] = {{1, 30, 2000}, {2, 30, 1414}, {2, 60, 2000},
                        {2, -60, 500}, {3, 90, 2000}, {0, 30, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " " << c.dy);
    DrawPosition position(screen(1920));
    position.SetSize(QSize(1920 * std::max(c.ratio, 1), 10));
    position.SetPixelRatio(c.ratio);
    position.StartDrag(QPoint(0, 100), false, true);
    EXPECT_TRUE(position.Drag(QPoint(0, 100 + c.dy), false, true));
    EXPECT_EQ(position.GetScale(), c.scale);
  }
}

TEST_F(DrawPositionTest, FarScaleDragsClampInsteadOfOverflowing)
{
  struct Case
  {
    int dy;
    int scale;
  };
  // 2^(60000/30) overflows int (and every double conversion to int) many times over.
  const Case cases[] = {{60000, 1000000}, {-60000, 10}, {INT_MAX / 2, 1000000}, {900, 1000000}};
  for (const auto& c : cases) {
    DrawPosition position(screen(1920));
    position.SetSize(QSize(1920, 10));
    position.StartDrag(QPoint(0, 0), false, true);
    EXPECT_TRUE(position.Drag(QPoint(0, c.dy), false, true));
    EXPECT_EQ(position.GetScale(), c.scale) << c.dy;
    EXPECT_TRUE(std::isfinite(position.GetMM(0)));
  }
  // Pointer rows from one end of the int range to the other: their distance does not fit an int.
  const Case extremes[] = {{INT_MAX, 10}, {INT_MIN, 1000000}};
  for (const auto& c : extremes) {
    DrawPosition position(screen(1920));
    position.SetSize(QSize(1920, 10));
    position.StartDrag(QPoint(0, c.dy), false, true);
    EXPECT_TRUE(position.Drag(QPoint(0, c.dy == INT_MAX ? INT_MIN : INT_MAX), false, true));
    EXPECT_EQ(position.GetScale(), c.scale) << c.dy;
    EXPECT_TRUE(std::isfinite(position.GetMM(0)));
  }
}

TEST_F(DrawPositionTest, PanningKeepsTileRequests)
{
  DrawPosition position(screen(1920));
  position.SetSize(QSize(1700, 10));
  position.SetCoord(3333);
  const auto before = position.GetPositions();
  position.SetCoord(3333 + 400);
  const auto after = position.GetPositions();
  // A tile on screen before comes back with the same millimetres.
  bool shared = false;
  for (const auto& a : before)
    for (const auto& b : after)
      if (a.mm_start == b.mm_start) {
        shared = true;
        EXPECT_EQ(a.mm_length, b.mm_length);
      }
  EXPECT_TRUE(shared);
}

}  // namespace
}  // namespace data_draw
