// The pure parts of the data view: failure reporting, the services seam, the description texts,
// the tool-tip placement and the band lookup of the view's parameters.
#include <gtest/gtest.h>

#include "areas/desc.h"
#include "channels/channels.h"
#include "draw_widget/draw_data_select_rect.h"
#include "draw_widget/draw_data_widget_param.h"
#include "draw_widget/error_reporter.h"
#include "draw_widget/selection_rect_prepare.h"
#include "draw_widget/view_env.h"
#include "support/channel_builder.h"

namespace {

using draw_widget::ErrorReporter;
using draw_widget::Params;

// Source and text together decide what counts as a repeat: the same text from another source is
// written again. Of four reports one is a repeat, so written() is 3.
TEST(ErrorReporter, WritesEachDistinctLineOnce)
{
  ErrorReporter reporter;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(reporter.Report("View::Paint", "Failed to request Path Coord"));
  EXPECT_FALSE(reporter.Report("View::Paint", "Failed to request Path Coord"));
  EXPECT_TRUE(reporter.Report("View::Selection", "Failed to request Path Coord"));
  EXPECT_TRUE(reporter.Report("View::Paint", "other"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "View::Paint: Failed to request Path Coord\n"
                 "View::Selection: Failed to request Path Coord\n"
                 "View::Paint: other\n");
  EXPECT_EQ(reporter.written(), 3u);
}

TEST(ViewEnv, EmptyMembersGiveTheDefaults)
{
  // With nothing set, dragging is the left button, selecting is Shift with the left button, and
  // scaling has mask 0, which matches no input.
  draw_widget::ViewEnv env;
  auto g = env.Gestures();
  EXPECT_EQ(g.drag, 1);
  EXPECT_EQ(g.scale, 0);
  EXPECT_EQ(g.select, 0x02000001);
  EXPECT_EQ(env.Scripts(), nullptr);

  int calls = 0;
  env.gestures = [&] {
    ++calls;
    return draw_widget::GestureMasks{4, 2, 0x04000001};
  };
  g = env.Gestures();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g.drag, 4);
  EXPECT_EQ(g.scale, 2);
  EXPECT_EQ(g.select, 0x04000001);
  // Emptying the member brings the default back, so the earlier answer is not kept.
  env.gestures = {};
  EXPECT_EQ(env.Gestures().drag, 1);
}

TEST(SelectionPlainText, DelayLineOnlyInsideOneBand)
{
  using draw_widget::SelectionRectPrepare;
  // The difference is first minus second, 52 - 40 = 12, and numbers are padded to three places.
  // Without a pair of delays the dT line is left out.
  EXPECT_EQ(SelectionRectPrepare::PlainText(std::pair{52, 40}, 7),
            "dT=  12 мкс =  52- 40\ndL=   7 мм");
  EXPECT_EQ(SelectionRectPrepare::PlainText(std::nullopt, 7), "dL=   7 мм");
  // Wider numbers are not cut.
  EXPECT_EQ(SelectionRectPrepare::PlainText(std::pair{1200, 0}, 123456),
            "dT= 1200 мкс = 1200-  0\ndL= 123456 мм");
}

TEST(SelectionTooltip, FlipsNearTheRightAndBottomEdges)
{
  using Tooltip = draw_widget::DrawDataSelectRect::Tooltip;
  // The tip goes 10 right of and 20 below the cursor. Flipped, it ends 10 before it on that axis:
  // 1710 - 10 - 200 = 1500 and 920 - 10 - 100 = 810. The two axes flip independently, and the last
  // case flips both.
  const QRect avail(0, 0, 1920, 1040);  // right 1919, bottom 1039
  const QSize size(200, 100);
  struct Case
  {
    QPoint cursor;
    QPoint expected;
  };
  const Case cases[] = {
      {{100, 100}, {110, 120}},
      {{1709, 100}, {1719, 120}},  // 1709 + 10 + 200 = 1919: still fits
      {{1710, 100}, {1500, 120}},  // one more: flips left
      {{100, 919}, {110, 939}},    // 919 + 20 + 100 = 1039: still fits
      {{100, 920}, {110, 810}},    // flips above
      {{1900, 1000}, {1690, 890}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tooltip::Place(c.cursor, size, avail), c.expected)
        << c.cursor.x() << "," << c.cursor.y();
}

TEST(Params, VisibleKeysMinusHidden)
{
  // The hidden key {3, 3} is not among the visible ones and has no effect.
  Params params;
  params.visible_keys = {{1, 0}, {1, 1}, {2, 0}};
  params.hidden_keys = {{1, 1}, {3, 3}};
  EXPECT_EQ(params.GetVisibleKeys(), (data::ChannelKeys{{1, 0}, {2, 0}}));
}

// Bands: [0] {1:0} (empty channels set of the filter hides it), line, [2] {2:0}.
class ParamsAreaAt : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The line takes 20 of the 220 rows and the bands share the rest, 100 each. Band 0 thus covers
    // delays 0 to 100 at 1 per row, band 2 covers 20 to 220 at 2 per row.
    channels = std::make_unique<data::Channels>(
        std::vector<data::Channel>{test_support::ChannelBuilder(1, 0).ultrasound(0, 100),
                                   test_support::ChannelBuilder(2, 0).ultrasound(20, 220)});
    areas::Desc desc;
    desc.Push({{1, 0}}, 1);
    desc.PushCoordLine();
    desc.Push({{2, 0}}, 1);
    params.areas.SetDesc(desc, *channels);
    params.areas.SetCentralLineHeight(20);
    params.areas.ShowCentralLine(true);
    params.areas.SetHeight(0, 220);
  }
  std::unique_ptr<data::Channels> channels;
  Params params;
};

TEST_F(ParamsAreaAt, RowsMapToBandsAndDelays)
{
  // Layout: [0,100], line [100,120], [120,220].
  struct Case
  {
    int y;
    bool greater_below;
    std::optional<size_t> area;
    int delay;
  };
  // Row 130 is 10 rows into band 2: 20 + 10 * 2 = 40. With the greater delay on top, row 25 gives
  // 100 - 25 = 75, while a middle row such as 50 or 170 reads the same both ways. Row 100, shared
  // by band 0 and the line, goes to band 0.
  const Case cases[] = {
      {0, true, 0, 0},
      {50, true, 0, 50},
      {50, false, 0, 50},
      {25, false, 0, 75},
      {100, true, 0, 100},
      {110, true, 1, 0},
      {170, true, 2, 120},
      {170, false, 2, 120},
      {130, true, 2, 40},
      {221, true, std::nullopt, 0},
      {-1, true, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    params.draw_params.delays_greater_below = c.greater_below ? 1 : 0;
    // A value no case expects, so the check shows that the delay is set to 0 even for rows outside
    // the layout.
    int delay = -7;
    EXPECT_EQ(params.AreaAt(c.y, &delay), c.area) << c.y;
    EXPECT_EQ(delay, c.delay) << c.y;
  }
}

TEST_F(ParamsAreaAt, HiddenBandDoesNotCaptureTheTopRow)
{
  const data::ChannelKeys only_lower{{2, 0}};
  // The filter is kept by pointer or read here, so the set is a named local that lives through the
  // test.
  params.areas.SetVisibleChannels(&only_lower);
  // Band 0 is hidden at [0, 0]: row 0 belongs to the line, which now starts the layout.
  int delay = -1;
  const auto area = params.AreaAt(0, &delay);
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(*area, 1u);
  EXPECT_EQ(delay, 0);
  // The line takes rows 0 to 20 and band 2 the rest. The delay pointer may be null when only the
  // band is wanted.
  EXPECT_EQ(params.AreaAt(100, nullptr), std::optional<size_t>(2));
}

TEST_F(ParamsAreaAt, ZeroHeightLineTakesNoRow)
{
  // Band 0 hidden, and 2 x 20 is not below 40: the line gets zero height at row 0, where the
  // shown band starts.
  const data::ChannelKeys only_lower{{2, 0}};
  params.areas.SetVisibleChannels(&only_lower);
  params.areas.SetHeight(0, 40);
  params.draw_params.delays_greater_below = 1;
  int delay = -1;
  EXPECT_EQ(params.AreaAt(0, &delay), std::optional<size_t>(2));
  // Row 0 is the band's first row and gives its smallest delay. Row 40, the end of the layout,
  // still belongs to the band.
  EXPECT_EQ(delay, 20);
  EXPECT_EQ(params.AreaAt(40, &delay), std::optional<size_t>(2));
}

TEST_F(ParamsAreaAt, PrepareLensKeepsOneBand)
{
  Params lens;
  lens.hidden_keys = {{9, 9}};
  // Returns the band's height in the main layout, 220 - 120 = 100, not the lens height of 300. The
  // lens then has that band alone, at index 0, and its old hidden keys are dropped.
  EXPECT_EQ(lens.PrepareLens(params, 2, 300), 100);
  EXPECT_TRUE(lens.hidden_keys.empty());
  EXPECT_EQ(lens.areas.GetAreaCount(), 1u);
  EXPECT_EQ(lens.AreaAt(299, nullptr), std::optional<size_t>(0));
  // Index 7 is past the last band, which gives 0.
  EXPECT_EQ(lens.PrepareLens(params, 7, 300), 0);
}

}  // namespace
