// A server that answers GetData with blocks the viewer cannot read, whole (a reply that is not a
// block) or in part (one channel's value out of range): what can be read is drawn, what cannot is
// not asked for again at every frame, each block is named once on stderr, and the status bar says
// that some blocks cannot be read.

#include <chrono>
#include <functional>
#include <sstream>
#include <string>

#include <QByteArray>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QSize>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include "app/proxied_controller_fixture.h"
#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_widget_drawer.h"
#include "support/altering_proxy.h"
#include "support/held_clock.h"
#include "support/wait_until.h"

namespace {

namespace qds = quorvex_data_server;

class UnreadableBlocks : public ProxiedControllerTest
{
protected:
  void SetUp() override
  {
    // The pauses before a block is asked for again run on the test's clock, which stands still
    // until the test moves it: what ten frames ask for does not depend on how fast they are drawn.
    pause_clock = held.function();
    ProxiedControllerTest::SetUp();
    // A window as wide as an inspector's, where the notice shows whole beside nothing else. Its
    // size and splitter are stored when it closes, so they are put back for the tests after this
    // one.
    MainWindow* window = main_window();
    m_size_before = window->size();
    m_splitter_before = window->ui->data_area_splitter->saveState();
    window->resize(1200, 700);
    ASSERT_TRUE(test_support::WaitUntil([&] { return window->width() == 1200; }));
  }

  void TearDown() override
  {
    MainWindow* window = main_window();
    window->resize(m_size_before);
    EXPECT_TRUE(test_support::WaitUntil([&] { return window->size() == m_size_before; }));
    window->ui->data_area_splitter->restoreState(m_splitter_before);
    ProxiedControllerTest::TearDown();
  }

  DrawDataWidget* view() { return main_window()->ui->widget_data_draw; }
  StatusBar& bar() { return *main_window()->ui->statusbar; }
  QLabel* notice() { return main_window()->findChild<QLabel*>(QStringLiteral("unreadable")); }

  // Opens the sample recording and draws it `frames` times, as the view's own retries and the
  // user's moves do; returns the lines on stderr meanwhile that name a block.
  std::vector<std::string> open_and_draw(int frames)
  {
    return draw(frames, [&] { OpenAndWait(passport("standard.xml")); });
  }

  // Draws the open recording `frames` times after `before`; returns the lines on stderr meanwhile
  // that name a block.
  std::vector<std::string> draw(int frames, const std::function<void()>& before = {})
  {
    testing::internal::CaptureStderr();
    if (before)
      before();
    for (int i = 0; i < frames; ++i)
      (void)view()->grabFramebuffer();
    std::istringstream err(testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);)
      if (line.rfind("Failed to get block", 0) == 0 || line.rfind("Block [", 0) == 0)
        lines.push_back(line);
    return lines;
  }

  // The notice is shown with its count, and as wide as its text.
  void expect_notice(size_t count)
  {
    // The count reaches the status bar through the event loop.
    QCoreApplication::processEvents();
    bar().layout()->activate();
    ASSERT_NE(notice(), nullptr);
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->text(), QStringLiteral("Some blocks cannot be read: %1").arg(count));
    EXPECT_GE(notice()->width(), notice()->fontMetrics().horizontalAdvance(notice()->text()));
  }

  test_support::HeldClock held;
  // Draws until every shown tile is whole (its blocks arrive in their own time); returns the
  // lines on stderr meanwhile that name a block.
  std::vector<std::string> draw_until_whole()
  {
    std::vector<std::string> lines;
    EXPECT_TRUE(test_support::WaitUntil([&] {
      const std::vector<std::string> named = draw(1);
      lines.insert(lines.end(), named.begin(), named.end());
      return view()->drawer()->incomplete() == 0;
    }));
    return lines;
  }

  void expect_no_notice()
  {
    QCoreApplication::processEvents();
    ASSERT_NE(notice(), nullptr);
    EXPECT_TRUE(notice()->isHidden()) << notice()->text().toStdString();
  }

  QSize m_size_before;
  QByteArray m_splitter_before;
};

// Every reply unreadable: the first frame asks for the view's blocks once; while their pause runs
// no frame asks for them again, each is named once, the status bar counts them; once it has passed
// each is asked for exactly once more, and not again during the longer pause that follows. A
// recording opened again asks again.
TEST_F(UnreadableBlocks, AreNotAskedForAgainAtEveryFrameAndAreCounted)
{
  proxy.SetAlter("GetData", [](google::protobuf::Message& m) {
    static_cast<qds::DataResponse&>(m).add_hws()->set_name("sensitivity \xff");
  });
  ASSERT_NE(notice(), nullptr);
  EXPECT_TRUE(notice()->isHidden());
  const std::vector<std::string> named = open_and_draw(1);
  ASSERT_TRUE(boxes.empty());
  const int first = proxy.Calls("GetData");
  ASSERT_GT(first, 0);
  const size_t unreadable = view()->recording()->unreadable_blocks();
  EXPECT_EQ(static_cast<size_t>(first), unreadable);  // each block asked for once
  EXPECT_EQ(named.size(), unreadable);

  // The clock held: however long ten frames take, not one block is asked for again.
  EXPECT_TRUE(draw(10).empty());
  EXPECT_EQ(proxy.Calls("GetData"), first);
  EXPECT_GT(view()->drawer()->incomplete(), 0u);
  expect_notice(unreadable);

  // Past the first pause: each once more, and the next, longer pause holds them all.
  held.advance(quorvex_data_lib::RetryPolicy{}.block_pause.first);
  EXPECT_TRUE(draw(10).empty()) << "a block is named once";
  EXPECT_EQ(proxy.Calls("GetData"), 2 * first);
  held.advance(quorvex_data_lib::RetryPolicy{}.block_pause.first * 2 -
               std::chrono::milliseconds(1));
  (void)draw(10);
  EXPECT_EQ(proxy.Calls("GetData"), 2 * first);

  // Opened again, the blocks are asked for once more, and not at the nine frames that follow.
  const std::vector<std::string> lines = open_and_draw(10);
  EXPECT_EQ(proxy.Calls("GetData"), 3 * first);
  EXPECT_EQ(lines.size(), view()->recording()->unreadable_blocks());
  EXPECT_GT(view()->drawer()->incomplete(), 0u);
  expect_notice(view()->recording()->unreadable_blocks());

  // The server mended: the blocks load once their pause is over, and the notice goes with them.
  proxy.SetAlter("GetData", nullptr);
  held.advance(quorvex_data_lib::RetryPolicy{}.block_pause.first);
  EXPECT_TRUE(draw_until_whole().empty());
  EXPECT_EQ(view()->recording()->unreadable_blocks(), 0u);
  expect_no_notice();

  app->ClosePsp();
  EXPECT_TRUE(notice()->isHidden());
}

// A server that refuses every block, with a failure (INTERNAL) or saying that it does not know
// the recording (NOT_FOUND "No data with id", which the client answers with one reopening, not one
// per block): the refused blocks wait the pause of unreadable ones, each is named once and the
// status bar counts them; once the pause is over each is asked for exactly once more; mended, the
// server's blocks load at the next ask and the notice goes.
TEST_F(UnreadableBlocks, RefusedBlocksWaitTheirPauseAndAreCountedUntilTheyLoad)
{
  struct Case
  {
    const char* name;
    grpc::Status failure;
    int reopenings;
  };
  const Case cases[] = {
      {"failure", grpc::Status(grpc::StatusCode::INTERNAL, "no block here"), 0},
      {"recording unknown", grpc::Status(grpc::StatusCode::NOT_FOUND, "No data with id 7"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proxy.SetFailure("GetData", c.failure);
    const int calls_before = proxy.Calls("GetData");
    const int opens_before = proxy.Calls("OpenData");
    const std::vector<std::string> named = open_and_draw(1);
    ASSERT_TRUE(boxes.empty());
    const size_t refused = view()->recording()->unreadable_blocks();
    ASSERT_GT(refused, 0u);
    EXPECT_EQ(named.size(), refused);
    for (const std::string& line : named)
      EXPECT_NE(line.find(c.failure.error_message()), std::string::npos) << line;
    EXPECT_EQ(proxy.Calls("OpenData"), opens_before + 1 + c.reopenings);
    const int calls = proxy.Calls("GetData");
    if (c.reopenings == 0) {
      EXPECT_EQ(calls - calls_before, static_cast<int>(refused));  // each block once
    }
    expect_notice(refused);

    // The clock held: ten frames ask for none of them again and name none again.
    EXPECT_TRUE(draw(10).empty());
    EXPECT_EQ(proxy.Calls("GetData"), calls);
    EXPECT_GT(view()->drawer()->incomplete(), 0u);

    // Past the pause: each once more, on the same opening, named no more; then the longer pause.
    held.advance(quorvex_data_lib::RetryPolicy{}.block_pause.first);
    EXPECT_TRUE(draw(10).empty());
    EXPECT_EQ(proxy.Calls("GetData"), calls + static_cast<int>(refused));
    EXPECT_EQ(proxy.Calls("OpenData"), opens_before + 1 + c.reopenings);
    expect_notice(refused);

    // Mended: loaded at the next ask, the notice gone.
    proxy.SetFailure("GetData", std::nullopt);
    held.advance(quorvex_data_lib::RetryPolicy{}.block_pause.first * 2);
    EXPECT_TRUE(draw_until_whole().empty());
    EXPECT_EQ(view()->recording()->unreadable_blocks(), 0u);
    expect_no_notice();
    app->ClosePsp();
  }
}

// One magnetic channel's step out of range in every block: the block keeps its other channels,
// so every tile is drawn whole and cached, nothing is asked for twice, and the status bar says
// that some blocks cannot be read in full.
TEST_F(UnreadableBlocks, AChannelOutOfRangeCostsOnlyThatChannel)
{
  proxy.SetAlter("GetData", [](google::protobuf::Message& m) {
    auto& reply = static_cast<qds::DataResponse&>(m);
    if (reply.multimagnetic_size() > 0)
      reply.mutable_multimagnetic(0)->set_step_mm(INT32_MIN);
  });
  const std::vector<std::string> lines = open_and_draw(1);
  ASSERT_TRUE(boxes.empty());
  const int first = proxy.Calls("GetData");
  ASSERT_GT(first, 0);
  EXPECT_EQ(view()->drawer()->incomplete(), 0u);
  const size_t unreadable = view()->recording()->unreadable_blocks();
  ASSERT_GT(unreadable, 0u);
  EXPECT_EQ(lines.size(), unreadable);
  for (const std::string& line : lines)
    EXPECT_NE(line.find("left out: Value exceeds limit: -2147483648 on step_mm"), std::string::npos)
        << line;
  for (int i = 0; i < 5; ++i)
    (void)view()->grabFramebuffer();
  EXPECT_EQ(proxy.Calls("GetData"), first);
  expect_notice(unreadable);
}

}  // namespace
