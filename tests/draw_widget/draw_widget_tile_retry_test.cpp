// Tiles left grey by an outage come back by themselves: the retry's timing rules, and the view on
// screen over a server that freezes or goes down and then answers again, with no pan or zoom.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

#include <QTest>

#include "data/data.h"
#include "data/path_query.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_widget_drawer.h"
#include "draw_widget/tile_retry.h"
#include "draw_widget/view_fixture.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "support/altering_proxy.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using draw_widget::TileRetry;

struct RetryProbe
{
  bool answering = true;
  int polls = 0;
  int repaints = 0;
  TileRetry retry{[this] { return ++polls, answering; }, [this] { ++repaints; }};

  RetryProbe() { retry.SetIntervals({.poll = 5ms, .first = 5ms, .longest = 40ms}); }
};

TEST(TileRetry, NothingRunsWhileEveryTileIsWhole)
{
  RetryProbe probe;
  probe.retry.Painted(false);
  EXPECT_FALSE(probe.retry.active());
  probe.retry.Painted(true);
  EXPECT_TRUE(probe.retry.active());
  probe.retry.Painted(false);  // a later paint had everything: the retry stops
  EXPECT_FALSE(probe.retry.active());
  probe.retry.Painted(true);
  probe.retry.Stop();
  EXPECT_FALSE(probe.retry.active());
  QTest::qWait(50);
  EXPECT_EQ(probe.repaints, 0);
  EXPECT_EQ(probe.polls, 0);
}

// While the server answers and tiles stay incomplete (a block it refuses), each repaint comes
// after a longer wait, up to the longest: never a tight loop of requests.
TEST(TileRetry, RepaintsWithAGrowingWaitWhileTheServerAnswers)
{
  RetryProbe probe;
  std::vector<std::chrono::milliseconds> waits;
  for (int i = 0; i < 6; ++i) {
    probe.retry.Painted(true);
    waits.push_back(probe.retry.wait());
    const int before = probe.repaints;
    ASSERT_TRUE(test_support::WaitUntil([&] { return probe.repaints == before + 1; }));
    EXPECT_FALSE(probe.retry.active());  // the next wait starts with the next paint
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{5ms, 10ms, 20ms, 40ms, 40ms, 40ms}));
}

// While the server does not answer, the retry only polls it, and repaints as soon as it answers,
// the wait starting short again.
TEST(TileRetry, OnlyPollsWhileTheServerIsSilentAndRepaintsWhenItAnswers)
{
  RetryProbe probe;
  probe.retry.Painted(true);
  probe.answering = false;
  ASSERT_TRUE(test_support::WaitUntil([&] { return probe.polls >= 5; }));
  EXPECT_EQ(probe.repaints, 0);
  EXPECT_TRUE(probe.retry.active());
  probe.answering = true;
  ASSERT_TRUE(test_support::WaitUntil([&] { return probe.repaints == 1; }));
  EXPECT_EQ(probe.retry.wait(), 5ms);
}

// Blocks still on their way after a paint are taken in when news of them comes, never looked
// for on a timer: news gathered over the gather interval costs one look and at most one repaint,
// a repaint only when some came while a tile lacked data.
TEST(TileRetry, TakesBlocksInWhenNewsComesGatheringItIntoOneRepaint)
{
  RetryProbe probe;
  probe.retry.SetIntervals({.poll = 1h, .first = 1h, .longest = 1h, .gather = 5ms});
  int looks = 0;
  bool came = false;
  bool waiting = true;
  int drawn_again = 0;
  probe.retry.SetArrivals(
      [&] {
        ++looks;
        return TileRetry::Arrivals{std::exchange(came, false), waiting};
      },
      [&] { ++drawn_again; });
  probe.retry.Painted(true, true);
  EXPECT_TRUE(probe.retry.awaiting_blocks());
  QTest::qWait(50);
  EXPECT_EQ(looks, 0);  // no news, no look

  came = true;
  for (int i = 0; i < 20; ++i)
    probe.retry.BlocksCame();
  ASSERT_TRUE(test_support::WaitUntil([&] { return looks == 1; }));
  EXPECT_EQ(drawn_again, 1);
  QTest::qWait(50);
  EXPECT_EQ(looks, 1);
  EXPECT_TRUE(probe.retry.awaiting_blocks());  // still some on their way

  // News that brought nothing draws nothing; the last block in leaves nothing awaited.
  probe.retry.BlocksCame();
  ASSERT_TRUE(test_support::WaitUntil([&] { return looks == 2; }));
  EXPECT_EQ(drawn_again, 1);
  waiting = false;
  came = true;
  probe.retry.BlocksCame();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !probe.retry.awaiting_blocks(); }));
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(drawn_again, 2);

  // A whole paint draws nothing again, but blocks that come are still taken in.
  waiting = true;
  probe.retry.Painted(false, true);
  came = true;
  probe.retry.BlocksCame();
  ASSERT_TRUE(test_support::WaitUntil([&] { return looks == 4; }));
  EXPECT_FALSE(came);
  EXPECT_EQ(drawn_again, 2);
  EXPECT_EQ(probe.repaints, 0);
  EXPECT_FALSE(probe.retry.active());
}

// The view on screen: a tile whose blocks do not come is shown grey and not cached; once the
// server answers again the view rebuilds it by itself.
class OutageView : public ::testing::Test
{
protected:
  void SetUp() override
  {
    view_test::Show(view);
    view.tile_retry().SetIntervals({.poll = 20ms, .first = 20ms, .longest = 200ms});
  }
  void TearDown() override { view.SetData(nullptr); }

  // Short read-outs and batches from now on, for a recording opened under the roomy deadlines.
  static void shorten_deadlines(Data& data)
  {
    quorvex_data_lib::Deadlines short_ones;
    short_ones.readout = 300ms;
    short_ones.block = 300ms;
    short_ones.batch_idle = 300ms;
    data.set_deadlines(short_ones);
  }

  // The lower half of the view's frame is the mid grey of a missing tile.
  bool lower_half_grey()
  {
    const QImage frame = view.grabFramebuffer();
    const QRect lower(0, view_test::kHeight * 3 / 4, view_test::kWidth, 1);
    const int grey = view_test::Count(frame, lower, QColor(128, 128, 128)) +
                     view_test::Count(frame, lower, QColor(127, 127, 127));
    return grey == lower.width();
  }

  data_server::TestServer server;
  DrawDataWidget view;
};

TEST_F(OutageView, GreyTilesComeBackWhenAFrozenServerAnswersAgain)
{
  test_support::AlteringProxy proxy(server.host(), server.port());
  auto data = std::make_unique<Data>(server.passport("standard.xml"), proxy.port(), proxy.host());
  view.SetData(data.get());
  areas::Calc calc;
  areas::AreaLoader::load(data->scheme(), *data->channels(), calc);
  const DrawParameters params;
  const data::ChannelKeys keys = data->channels()->keys();
  view.SetParams(&calc, &params, nullptr, &keys);
  shorten_deadlines(*data);

  const int first = data->opening_range().first;
  proxy.Freeze();
  testing::internal::CaptureStderr();
  view.SetCoord(first + 500000);
  ASSERT_TRUE(lower_half_grey());
  EXPECT_GT(view.drawer()->incomplete(), 0u);
  EXPECT_TRUE(view.tile_retry().active());
  proxy.Thaw();
  // Back to the roomy deadlines: on a slow machine a short one would run out on a server that
  // answers, and the tiles would stay grey for the machine's sake.
  data->set_deadlines({});
  // No pan, no zoom: the view rebuilds the tiles once the server answers.
  ASSERT_TRUE(test_support::WaitUntil([&] { return view.drawer()->incomplete() == 0; }));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(lower_half_grey());
  EXPECT_FALSE(view.tile_retry().active());
  view.SetData(nullptr);
}

// Counts the paint events a widget gets.
class PaintCount : public QObject
{
public:
  int paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

// A frame drawn because blocks came builds again only the grey tiles whose blocks are there now:
// a block that came for no shown tile repaints the view without building any tile, and the
// blocks of the view, when they come, complete it.
TEST_F(OutageView, AFrameForBlocksThatCameBuildsOnlyTheTilesTheyChange)
{
  test_support::AlteringProxy proxy(server.host(), server.port());
  auto data = std::make_unique<Data>(server.passport("standard.xml"), proxy.port(), proxy.host());
  view.SetData(data.get());
  areas::Calc calc;
  areas::AreaLoader::load(data->scheme(), *data->channels(), calc);
  const DrawParameters params;
  const data::ChannelKeys keys = data->channels()->keys();
  view.SetParams(&calc, &params, nullptr, &keys);
  data->set_retry_pause(0ms);
  // Only news of blocks repaints the view here.
  view.tile_retry().SetIntervals({.poll = 1h, .first = 1h, .longest = 1h});
  PaintCount count;
  view.installEventFilter(&count);

  const auto [first, last] = data->opening_range();
  // The path read-out fails too, so that its answer repaints nothing.
  proxy.SetFailure("GetData", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
  proxy.SetFailure("GetPathCoord", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
  testing::internal::CaptureStderr();
  const int at = first + 500000;
  view.SetCoord(at);
  ASSERT_TRUE(
      test_support::WaitUntil([&] { return count.paints > 0 && !view.path_query().asking(); }));
  ASSERT_TRUE(lower_half_grey());
  const size_t built = view.drawer()->built();
  const size_t grey = view.drawer()->incomplete();
  ASSERT_GT(grey, 0u);
  proxy.SetFailure("GetData", std::nullopt);

  // A block of the recording's far end, which no shown tile holds.
  const int len = data->get_block_len();
  const auto [left, right] = view.GetCoords();
  const int far = at - first > last - at ? first : last - 2 * len;
  ASSERT_TRUE(far + len < left - 10 * (right - left) || far > right + 10 * (right - left));
  const int paints = count.paints;
  data->prefetch_blocks(far, far + len);
  ASSERT_TRUE(test_support::WaitUntil([&] { return count.paints > paints; }));
  EXPECT_EQ(view.drawer()->built(), built);
  EXPECT_EQ(view.drawer()->incomplete(), grey);

  // The view's own blocks: their tiles are built again and whole.
  data->prefetch_blocks(static_cast<int64_t>(left) - 2 * len,
                        static_cast<int64_t>(right) + 2 * len);
  EXPECT_TRUE(test_support::WaitUntil([&] { return view.drawer()->incomplete() == 0; }));
  testing::internal::GetCapturedStderr();
  EXPECT_GT(view.drawer()->built(), built);
  EXPECT_FALSE(lower_half_grey());
  view.SetData(nullptr);
}

TEST_F(OutageView, GreyTilesComeBackWhenAServerThatWentDownReturns)
{
  auto data = view_test::Open(server, view);
  shorten_deadlines(*data);
  const int first = data->opening_range().first;
  server.Stop();
  testing::internal::CaptureStderr();
  view.SetCoord(first + 500000);
  ASSERT_TRUE(lower_half_grey());
  EXPECT_TRUE(view.tile_retry().active());
  server.Restart();
  data->set_deadlines({});
  ASSERT_TRUE(test_support::WaitUntil([&] { return view.drawer()->incomplete() == 0; }));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(lower_half_grey());
  view.SetData(nullptr);
}

}  // namespace
