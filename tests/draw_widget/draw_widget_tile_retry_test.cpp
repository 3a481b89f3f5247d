// Tiles left grey by an outage come back by themselves: the retry's timing rules, and the view on
// screen over a server that freezes or goes down and then answers again, with no pan or zoom.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include <QTest>

#include "data/block_cache.h"
#include "data/data.h"
#include "data/path_query.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_widget_drawer.h"
#include "draw_widget/tile_retry.h"
#include "draw_widget/view_fixture.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "proto/quorvex_data_server.pb.h"
#include "support/altering_proxy.h"
#include "support/captured_stderr.h"
#include "support/deadline_room.h"
#include "support/patience.h"
#include "support/waits_on_this_thread.h"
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

  // The view lets go of its recording before the recording goes, on every way out of a case (a
  // failed ASSERT too), so that nothing after it reads a recording that went.
  struct LetGoFirst
  {
    DrawDataWidget* view;
    void operator()(Data* data) const
    {
      const std::unique_ptr<Data> going(data);
      view->SetData(nullptr);
    }
  };
  using Shown = std::unique_ptr<Data, LetGoFirst>;

  // The standard recording in the view, through `proxy` when one is given.
  Shown open(test_support::AlteringProxy* proxy = nullptr)
  {
    auto data = proxy ? view_test::Open(server, view, "standard.xml", proxy->port(), proxy->host())
                      : view_test::Open(server, view);
    return Shown(data.release(), LetGoFirst{&view});
  }

  // Short read-outs and batches from now on, for a recording opened under the roomy deadlines.
  static void shorten_deadlines(Data& data)
  {
    quorvex_data_lib::Deadlines short_ones;
    short_ones.readout = 300ms;
    short_ones.block = 300ms;
    short_ones.batch_idle = 300ms;
    data.set_deadlines(short_ones);
  }

  // The controller listens for the server's answers: the watch probes a silent server only while
  // someone does, and the view asks again for its path read-out when it answers.
  void listen_as_the_controller_does(Data& data)
  {
    data.SetAnswerListener([this](bool answering) {
      if (answering)
        view.ServerAnswersAgain();
    });
  }

  // The lower half of the view's frame is the mid grey of a missing tile.
  bool lower_half_grey() { return lower_half_grey(view.grabFramebuffer()); }
  static bool lower_half_grey(const QImage& frame) { return lower_grey_share(frame) == 1.0; }
  // The share of mid grey in a row of the lower half.
  static double lower_grey_share(const QImage& frame)
  {
    const QRect lower(0, frame.height() * 3 / 4, frame.width(), 1);
    const int grey = view_test::Count(frame, lower, QColor(128, 128, 128)) +
                     view_test::Count(frame, lower, QColor(127, 127, 127));
    return static_cast<double>(grey) / lower.width();
  }

  // The standard recording through `proxy` in the view, its frames waiting `budget` for blocks on
  // their way, a batch never ending for want of an answer (a held call stays held until let go),
  // and only news of blocks repainting it: the retry's own waits last an hour.
  Shown open_through(test_support::AlteringProxy& proxy, std::chrono::milliseconds budget)
  {
    Shown data = open(&proxy);
    quorvex_data_lib::Deadlines deadlines;
    deadlines.batch_idle = 10 * test_support::kPatience;
    data->set_deadlines(deadlines);
    data->set_block_wait(budget);
    view.tile_retry().SetIntervals({.poll = 1h, .first = 1h, .longest = 1h, .gather = 5ms});
    return data;
  }

  // The starts of the GetData requests the proxy has taken, each once.
  static std::set<int32_t> asked(const test_support::AlteringProxy& proxy)
  {
    std::set<int32_t> starts;
    for (const std::string& bytes : proxy.Requests("GetData")) {
      quorvex_data_server::DataRequest request;
      if (request.ParseFromString(bytes))
        starts.insert(request.start_mm());
    }
    return starts;
  }

  data_server::TestServer server;
  DrawDataWidget view;
};

// A server that freezes (it takes calls and answers none) leaves the view grey; once the client
// counts it silent, the view comes back whole by itself when the server answers again: the
// watch's probe is answered, and the view's look at the server sees it.
TEST_F(OutageView, GreyTilesComeBackWhenAFrozenServerAnswersAgain)
{
  test_support::AlteringProxy proxy(server.host(), server.port());
  const Shown data = open(&proxy);
  shorten_deadlines(*data);
  listen_as_the_controller_does(*data);

  const int first = data->opening_range().first;
  proxy.Freeze();
  test_support::CapturedStderr captured;
  view.SetCoord(first + 500000);
  ASSERT_TRUE(lower_half_grey());
  EXPECT_GT(view.drawer()->incomplete(), 0u);
  EXPECT_TRUE(view.tile_retry().active());
  // The freeze takes hold: a call that counts (the view's path read-out) runs out its deadline on
  // the frozen server and the client counts it silent, however slowly this machine got here.
  ASSERT_TRUE(test_support::WaitUntil([&] { return !data->PollServer(); }));
  proxy.Thaw();
  // Back to the roomy deadlines: on a slow machine a short one would run out on a server that
  // answers, and the tiles would stay grey for the machine's sake.
  data->set_deadlines(test_support::Roomy());
  // No pan, no zoom: the view rebuilds the tiles once the server answers.
  ASSERT_TRUE(test_support::WaitUntil([&] { return view.drawer()->incomplete() == 0; }));
  captured.Take();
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
// a block that came for no shown tile is taken in without drawing the view again, and the blocks
// of the view, when they come, complete it.
TEST_F(OutageView, AFrameForBlocksThatCameBuildsOnlyTheTilesTheyChange)
{
  test_support::AlteringProxy proxy(server.host(), server.port());
  const Shown data = open(&proxy);
  data->set_retry_policy({.server_pause = 0ms});
  // Only news of blocks repaints the view here.
  view.tile_retry().SetIntervals({.poll = 1h, .first = 1h, .longest = 1h});
  PaintCount count;
  view.installEventFilter(&count);

  const auto [first, last] = data->opening_range();
  // The path read-out fails too, so that its answer repaints nothing.
  proxy.SetFailure("GetData", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
  proxy.SetFailure("GetPathCoord", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
  test_support::CapturedStderr captured;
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
  ASSERT_TRUE(test_support::WaitUntil(
      [&] { return data->block_cached(far) && !view.tile_retry().awaiting_blocks(); }));
  EXPECT_EQ(count.paints, paints);
  EXPECT_EQ(view.drawer()->built(), built);
  EXPECT_EQ(view.drawer()->incomplete(), grey);

  // The view's own blocks: their tiles are built again and whole.
  data->prefetch_blocks(static_cast<int64_t>(left) - 2 * len,
                        static_cast<int64_t>(right) + 2 * len);
  EXPECT_TRUE(test_support::WaitUntil([&] { return view.drawer()->incomplete() == 0; }));
  captured.Take();
  EXPECT_GT(view.drawer()->built(), built);
  EXPECT_FALSE(lower_half_grey());
  view.SetData(nullptr);
}

// Blocks let go after the frame's budget are drawn within the gather interval, with no wait of
// the retry's (an hour here), whoever takes them in: the view's own look; a lookup of another
// reader before it (the status bar's or the lens's, or a later tile of the same frame), after
// which the view's look finds nothing new of its own; or another view of the same recording (the
// lens window's, which listens for news of blocks as well).
TEST_F(OutageView, BlocksThatComeAfterTheFramesBudgetAreDrawnWhoeverTakesThemIn)
{
  enum class Taker
  {
    view,
    other_reader,
    other_view
  };
  for (const Taker taker : {Taker::view, Taker::other_reader, Taker::other_view}) {
    const bool other_reader = taker == Taker::other_reader;
    SCOPED_TRACE(taker == Taker::view           ? "taken in by the view"
                 : taker == Taker::other_reader ? "taken in by another reader"
                                                : "another view of the recording");
    test_support::AlteringProxy proxy(server.host(), server.port());
    auto data = open_through(proxy, 0ms);
    // Handed the recording after the view, as the lens window's view is; never shown.
    DrawDataWidget other;
    if (taker == Taker::other_view)
      other.SetData(data.get());
    PaintCount count;
    view.installEventFilter(&count);
    // The path read-out fails, so that its answer repaints nothing.
    proxy.SetFailure("GetPathCoord", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
    proxy.Hold("GetData");
    test_support::CapturedStderr captured;
    view.SetCoord(data->opening_range().first + 500000);
    ASSERT_TRUE(test_support::WaitUntil([&] {
      return count.paints > 0 && !view.path_query().asking() && proxy.Held("GetData") > 0;
    }));
    ASSERT_TRUE(lower_half_grey());
    ASSERT_GT(view.drawer()->incomplete(), 0u);
    const int paints = count.paints;

    proxy.Release("GetData");
    if (other_reader) {
      // Taken in without a turn of the event loop, so that the view's look comes after.
      const auto end = std::chrono::steady_clock::now() + test_support::kPatience;
      while (data->blocks_on_the_way() && std::chrono::steady_clock::now() < end) {
        data->take_arrived_blocks();
        std::this_thread::sleep_for(1ms);
      }
      ASSERT_FALSE(data->blocks_on_the_way());
    }
    EXPECT_TRUE(test_support::WaitUntil([&] { return view.drawer()->incomplete() == 0; }));
    captured.Take();
    EXPECT_FALSE(lower_half_grey());
    EXPECT_GT(count.paints, paints);
    EXPECT_FALSE(view.tile_retry().active());
    view.removeEventFilter(&count);
    other.SetData(nullptr);
    view.SetData(nullptr);
  }
}

// A new view asks for all of its blocks at once, before any is answered: a slow server gives it in
// one round trip, not as a chain of a few requests at a time, each sent when one came back.
TEST_F(OutageView, ANewViewAsksForAllItsBlocksBeforeAnyIsAnswered)
{
  test_support::AlteringProxy proxy(server.host(), server.port());
  auto data = open_through(proxy, 0ms);
  PaintCount count;
  view.installEventFilter(&count);
  proxy.Hold("GetData");
  // About 130 blocks of 1 m across a tile, a view of one or two tiles.
  view.SetScale(60000);
  view.SetCoord(data->opening_range().first + 1000000);
  ASSERT_TRUE(test_support::WaitUntil([&] { return count.paints > 0; }));
  const std::set<int32_t> lacked = view.drawer()->missing_blocks();
  ASSERT_GT(lacked.size(), static_cast<size_t>(data::BlockCache::kDefaultInFlight));
  ASSERT_LE(lacked.size(), static_cast<size_t>(data::BlockCache::kPrefetchInFlight));
  EXPECT_TRUE(test_support::WaitUntil(
      [&] { return proxy.Held("GetData") == static_cast<int>(lacked.size()); }));
  EXPECT_EQ(asked(proxy), lacked);
  EXPECT_EQ(proxy.Calls("GetData"), static_cast<int>(lacked.size()));
  proxy.Release("GetData");
  EXPECT_TRUE(test_support::WaitUntil([&] { return view.drawer()->incomplete() == 0; }));
  EXPECT_EQ(asked(proxy), lacked);
  view.removeEventFilter(&count);
  view.SetData(nullptr);
}

// A preview (the position slider's picture) never waits for a block: at a place where nothing is
// cached it is grey at once, asks for its blocks without waiting for them, and leaves the view's
// own frame as it was; once they have come, the next picture of the place shows them.
TEST_F(OutageView, APreviewDrawsWhatIsCachedAndWaitsForNothing)
{
  test_support::AlteringProxy proxy(server.host(), server.port());
  // A budget the view's frames would wait, in full for held blocks.
  auto data = open_through(proxy, 2s);
  ASSERT_TRUE(test_support::WaitUntil([&] {
    return view.drawer() && view.drawer()->built() > 0 && view.drawer()->incomplete() == 0 &&
           !data->blocks_on_the_way();
  }));
  proxy.Hold("GetData");
  const int far = data->opening_range().first + 1500000;
  const QSize size(300, 200);
  const int scale = 20000;
  QImage picture;
  {
    const test_support::WaitsOnThisThread waits;
    picture = view.DrawOffscreen(size, far, scale);
    EXPECT_EQ(waits.text(), "");
  }
  ASSERT_FALSE(picture.isNull());
  // Grey but for the notebook marks drawn over it.
  EXPECT_GT(lower_grey_share(picture), 0.95);
  EXPECT_EQ(view.drawer()->incomplete(), 0u);
  EXPECT_TRUE(test_support::WaitUntil([&] { return proxy.Held("GetData") > 0; }));

  proxy.Release("GetData");
  EXPECT_TRUE(test_support::WaitUntil([&] { return !data->blocks_on_the_way(); }));
  {
    const test_support::WaitsOnThisThread waits;
    picture = view.DrawOffscreen(size, far, scale);
    EXPECT_EQ(waits.text(), "");
  }
  EXPECT_LT(lower_grey_share(picture), 0.5);
  view.SetData(nullptr);
}

TEST_F(OutageView, GreyTilesComeBackWhenAServerThatWentDownReturns)
{
  const Shown data = open();
  shorten_deadlines(*data);
  listen_as_the_controller_does(*data);
  const int first = data->opening_range().first;
  server.Stop();
  test_support::CapturedStderr captured;
  view.SetCoord(first + 500000);
  ASSERT_TRUE(lower_half_grey());
  EXPECT_TRUE(view.tile_retry().active());
  server.Restart();
  data->set_deadlines(test_support::Roomy());
  ASSERT_TRUE(test_support::WaitUntil([&] { return view.drawer()->incomplete() == 0; }));
  captured.Take();
  EXPECT_FALSE(lower_half_grey());
  view.SetData(nullptr);
}

}  // namespace
