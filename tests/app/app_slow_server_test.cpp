// A server slow at one thing (the calls of one method held unanswered) while the other calls
// answer: whatever the user does, the window goes on answering while such a call is held, what
// it waits for comes once the call is answered, and a recording whose notebook is held closes at
// once.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stdexcept>
#include <thread>
#include <utility>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_window_form.h"
#include "app/proxied_controller_fixture.h"
#include "data/data.h"
#include "data/posted_calls.h"
#include "known_data/known_data_list_dlg.h"
#include "known_data/known_data_model.h"
#include "known_data/known_data_table_view.h"
#include "app/status_bar.h"
#include "proto/quorvex_data_server.pb.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/tile_retry.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Holds the calls of one method from now on. They are let go by release(), or once the patience
// has run out at the latest, so that a window that waits for them ends the test with a failure
// instead of hanging it: let_go_late() then says so.
class Holding
{
public:
  Holding(test_support::AlteringProxy& proxy, std::string method)
      : m_proxy(proxy), m_method(std::move(method))
  {
    m_proxy.Hold(m_method);
    m_watchdog = std::thread([this] {
      std::unique_lock lock(m_mutex);
      if (!m_changed.wait_for(lock, test_support::kPatience, [this] { return m_released; }))
        m_late = true;
      lock.unlock();
      m_proxy.Release(m_method);
    });
  }
  ~Holding()
  {
    release();
    m_watchdog.join();
  }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

  void release()
  {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
    m_proxy.Release(m_method);
  }
  bool let_go_late() const { return m_late; }

private:
  test_support::AlteringProxy& m_proxy;
  const std::string m_method;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
  std::atomic<bool> m_late = false;
  std::thread m_watchdog;
};

class SlowServer : public ProxiedControllerTest
{
protected:
  void TearDown() override
  {
    for (const char* method : {"GetData", "GetNotebook", "OpenData", "GetDataRange", "GetDataInfo"})
      proxy.Release(method);
    ProxiedControllerTest::TearDown();
  }

  DrawDataWidget& view() { return *main_window()->ui->widget_data_draw; }

  // Opens the standard recording and waits until its view is drawn whole. From then on a batch of
  // blocks that hears nothing does not end by itself: a held call stays held until let go.
  Data& Open()
  {
    OpenAndWait(passport("standard.xml"));
    EXPECT_TRUE(boxes.empty());
    Data* data = view().recording();
    if (!data)  // what follows needs it: the case ends here, failed, and the next ones run
      throw std::runtime_error("the standard recording did not open");
    quorvex_data_lib::Deadlines deadlines;
    deadlines.batch_idle = 10 * test_support::kPatience;
    data->set_deadlines(deadlines);
    EXPECT_TRUE(WaitUntilWhole());
    return *data;
  }

  // Waits until the view has every block it shows.
  bool WaitUntilWhole()
  {
    return test_support::WaitUntil([this] {
      Data* data = view().recording();
      return data && !data->blocks_on_the_way() && !view().tile_retry().active() &&
             !view().tile_retry().awaiting_blocks();
    });
  }

  // Draws the view where it stands (its frame fetches its blocks, and the next tile's ahead) and
  // waits until every block it asked for has come: after that nothing is on its way, and a block
  // that is not cached is asked for only by a frame that shows it.
  bool DrawnWhole()
  {
    (void)view().grabFramebuffer();
    return WaitUntilWhole();
  }

  // Whether a view of `shown` (mm, left and right edge) shows a block of the recording that is not
  // cached, so that its frame asks the server for it. The edges are taken in by 1 % of the width:
  // where a step puts them is known to a pixel or so.
  static bool ShowsAMissingBlock(const Data& data, std::pair<double, double> shown)
  {
    const double in = 0.01 * (shown.second - shown.first);
    const auto [first, last] = data.opening_range();
    const int64_t len = data.get_block_len();
    const auto from = static_cast<int64_t>(std::floor(std::max(shown.first + in, double(first))));
    const auto to = static_cast<int64_t>(std::min(shown.second - in, double(last)));
    for (int64_t start = from - ((from % len) + len) % len; start <= to; start += len)
      if (!data.block_cached(static_cast<int32_t>(start)))
        return true;
    return false;
  }

  // How many blocks of the recording are cached.
  static int CachedBlocks(const Data& data)
  {
    const auto [first, last] = data.opening_range();
    const int64_t len = data.get_block_len();
    int cached = 0;
    for (int64_t start = first - ((first % len) + len) % len; start <= last; start += len)
      cached += data.block_cached(static_cast<int32_t>(start)) ? 1 : 0;
    return cached;
  }

  // What the view shows once centred on `mm` (a jump), at its width now.
  std::pair<double, double> Centred(double mm)
  {
    const auto [left, right] = view().GetCoords();
    return {mm - (right - left) / 2, mm + (right - left) / 2};
  }

  // Does `action` with the calls of `method` held, and posts an event to the window once one is
  // held. True when the event ran while such a call was still held, that is when the window kept
  // answering. The calls are let go once the event ran, and after the patience at the latest, so
  // that a window that does not answer ends the test instead of hanging it.
  bool AnswersWhileHeld(const std::string& method, const std::function<void()>& action)
  {
    struct Shared
    {
      std::atomic<bool> ran = false;
      std::atomic<bool> while_held = false;
    };
    const auto shared = std::make_shared<Shared>();
    proxy.Hold(method);
    std::thread watch([this, method, shared] {
      const auto end = std::chrono::steady_clock::now() + test_support::kPatience;
      while (proxy.Held(method) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
      data::PostedCalls::post_to(*qApp, [this, method, shared] {
        shared->while_held = proxy.Held(method) > 0;
        shared->ran = true;
      });
      while (!shared->ran && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
      proxy.Release(method);
    });
    action();
    const bool ran = test_support::WaitUntil([&] { return shared->ran.load(); });
    proxy.Release(method);
    watch.join();
    EXPECT_TRUE(ran);
    return shared->while_held;
  }
};

// A page, and a zoom out to the widest scale (a thousand blocks across), while every GetData is
// held: the frame is drawn without the blocks that did not come, and they are drawn once they do.
// Each step goes where a block is not cached. A frame fetches the blocks of its tiles and of the
// next tile ahead, so a page from a view drawn whole finds every block it shows: the page is
// made from a place jumped to just before, where no frame has been drawn.
TEST_F(SlowServer, ThePageAndTheWidestZoomDoNotWaitForHeldBlocks)
{
  Data& data = Open();
  const auto [first, last] = data.opening_range();
  using Span = std::pair<double, double>;
  const struct
  {
    const char* name;
    std::optional<int> from;  // jumped to before the step, the step following at once
    std::function<void()> action;
    // Whether the view shows a block that is not cached after the step, from what it shows
    // before (mm, left and right edge).
    std::function<bool(Span)> lacks_a_block;
  } steps[] = {
      // A page moves the view by 60 % of its width (DrawPosition::Step).
      {"page", first + (last - first) / 4, [] { main_window()->ui->actionPageNext->trigger(); },
       [&data](Span s) {
         const double by = 0.6 * (s.second - s.first);
         return ShowsAMissingBlock(data, {s.first + by, s.second + by});
       }},
      // The widest view spans more blocks than are cached.
      {"widest zoom", std::nullopt,
       [this, &data] { view().SetScale(static_cast<int>(data.widest_view_mm())); },
       [this, &data](Span s) {
         const double widest = static_cast<double>(data.widest_view_mm());
         const double across = (s.second - s.first) * widest / view().GetScale();
         return static_cast<double>(CachedBlocks(data) + 2) < across / data.get_block_len();
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.from)
      app->Jump(*step.from);
    ASSERT_TRUE(step.lacks_a_block(view().GetCoords()));
    const int calls = proxy.Calls("GetData");
    EXPECT_TRUE(AnswersWhileHeld("GetData", step.action));
    EXPECT_GT(proxy.Calls("GetData"), calls);
    EXPECT_TRUE(WaitUntilWhole());
    EXPECT_EQ(view().recording(), &data);
  }
}

// A jump to a place whose blocks are held, while the view draws: the drawing ends with the
// blocks missing, and the view draws them by itself once they come.
TEST_F(SlowServer, AFrameDrawnWhileBlocksAreHeldIsCompletedWhenTheyCome)
{
  Data& data = Open();
  const auto [first, last] = data.opening_range();
  const int middle = (first + last) / 2;
  ASSERT_TRUE(DrawnWhole());
  ASSERT_TRUE(ShowsAMissingBlock(data, Centred(middle)));
  EXPECT_TRUE(AnswersWhileHeld("GetData", [&] { app->Jump(middle); }));
  EXPECT_TRUE(WaitUntilWhole());
}

// Close, and Quit, while the view waits for held blocks (a jump to the middle, where no block is
// cached: a page may find the blocks a first frame fetched ahead): the recording goes at once, and
// its calls in flight are given up with it, not answered into what is gone.
TEST_F(SlowServer, CloseAndQuitWhileBlocksAreHeldEndAtOnce)
{
  const struct
  {
    const char* name;
    std::function<void()> action;
  } cases[] = {
      {"close", [this] { main_window()->ui->actionClose->trigger(); }},
      {"quit", [] { main_window()->close(); }},  // last: the window is gone afterwards
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Data& data = Open();
    const auto [first, last] = data.opening_range();
    const int middle = (first + last) / 2;
    ASSERT_TRUE(DrawnWhole());
    ASSERT_TRUE(ShowsAMissingBlock(data, Centred(middle)));
    Holding held(proxy, "GetData");
    app->Jump(middle);
    ASSERT_TRUE(test_support::WaitUntil([this] { return proxy.Held("GetData") > 0; }));
    c.action();
    EXPECT_EQ(view().recording(), nullptr);
    EXPECT_TRUE(test_support::WaitUntil([this] { return proxy.Held("GetData") == 0; }));
    EXPECT_FALSE(held.let_go_late());
    held.release();
    EXPECT_TRUE(boxes.empty());
  }
}

// An opening whose notebook is held: the window answers while it waits, the recording opens with
// its notebook once the notebook comes.
TEST_F(SlowServer, TheWindowAnswersWhileTheOpeningWaitsForItsNotebook)
{
  EXPECT_TRUE(AnswersWhileHeld("GetNotebook", [this] { app->OpenPsp(passport("standard.xml")); }));
  ASSERT_TRUE(test_support::WaitUntil([this] { return !app->opening(); }));
  EXPECT_TRUE(boxes.empty());
  Data* data = view().recording();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->GetNotebook()->load_error().empty());
  EXPECT_FALSE(data->GetNotebook()->records().empty());
}

// Close, another opening, and Quit, while an opening waits for each of its calls in turn: the
// window answers and says what is opening; the action ends the opening at once (the call in flight
// is given up while the server still holds it, and the opening's thread ends), nothing is open
// afterwards, or the other recording, and no box says anything.
TEST_F(SlowServer, CloseAnotherOpeningOrQuitEndsAnOpeningAtEachOfItsCalls)
{
  const struct
  {
    const char* name;
    std::function<void()> during;
    bool open_after;
  } actions[] = {
      {"close", [] { main_window()->ui->actionClose->trigger(); }, false},
      {"another opening", [this] { app->OpenPsp(passport("negative_start.xml")); }, true},
      {"quit", [] { main_window()->close(); }, false},
  };
  auto* notice = main_window()->findChild<QLabel*>(QStringLiteral("opening"));
  ASSERT_NE(notice, nullptr);
  for (const char* method : {"OpenData", "GetNotebook", "GetDataRange", "GetDataInfo"})
    for (const auto& action : actions) {
      SCOPED_TRACE(std::string(method) + ", " + action.name);
      app->ClosePsp();
      boxes.clear();
      main_window()->show();
      auto held = std::make_unique<Holding>(proxy, method);
      app->OpenPsp(passport("standard.xml"));
      ASSERT_TRUE(test_support::WaitUntil([&] { return proxy.Held(method) > 0; }));
      // The window answered all along (the wait ran its events), and says what it opens.
      EXPECT_TRUE(app->opening());
      EXPECT_TRUE(notice->isVisible());
      EXPECT_TRUE(notice->text().contains(QStringLiteral("standard.xml")));
      EXPECT_TRUE(notice->text().contains(QStringLiteral("Close")));
      // The other opening finds its calls answered.
      if (action.open_after)
        proxy.Release(method);
      action.during();
      EXPECT_EQ(view().recording(), nullptr);
      // Given up while the server still holds the call: the cancel ended it.
      EXPECT_TRUE(test_support::WaitUntil([this] { return app->openings_given_up() == 0; }));
      EXPECT_FALSE(held->let_go_late());
      held.reset();
      EXPECT_TRUE(test_support::WaitUntil([this] { return !app->opening(); }));
      EXPECT_TRUE(boxes.empty());
      ASSERT_EQ(view().recording() != nullptr, action.open_after);
      if (action.open_after) {
        EXPECT_TRUE(view().recording()->GetNotebook()->load_error().empty());
        EXPECT_EQ(view().recording()->dataName(), "Negative start");
      }
      EXPECT_FALSE(notice->isVisible());
    }
}

// The known-data list closed by the user while the opening its table's double-click chose waits
// for the notebook: the list goes, and nothing of it is used afterwards. (A wait that ran the
// list's deferred delete inside the double-click handler freed the table under it, which went on
// to use it: AddressSanitizer names the use after free.)
TEST_F(SlowServer, TheKnownDataListMayBeClosedWhileTheOpeningItsDoubleClickChoseWaits)
{
  main_window()->ui->actionKnownDataList->trigger();
  KnownDataListDlg* list = main_window()->findChild<KnownDataListDlg*>();
  ASSERT_NE(list, nullptr);
  const QPointer<KnownDataListDlg> alive(list);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !list->model()->reading(); }));
  int row = -1;
  for (int r = 0; r < list->model()->rowCount(); ++r)
    if (const auto* info = list->model()->GetData(r); info && info->name == "Standard 2 km")
      row = r;
  ASSERT_GE(row, 0);
  auto* table = list->findChild<KnownDataTableView*>();
  ASSERT_NE(table, nullptr);
  const QModelIndex cell = list->model()->index(row, 0);
  table->scrollTo(cell);
  const QPoint at = table->visualRect(cell).center();

  Holding held(proxy, "GetNotebook");
  // Once the notebook is held, the user closes the list, and then the server answers.
  std::thread user([this, list] {
    const auto end = std::chrono::steady_clock::now() + test_support::kPatience;
    while (proxy.Held("GetNotebook") == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    data::PostedCalls::post_to(*qApp, [this, list] {
      list->close();
      proxy.Release("GetNotebook");
    });
  });
  // A double click as the user makes it: a click, then the second press.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  user.join();
  EXPECT_TRUE(test_support::WaitUntil([&] { return alive.isNull(); })) << "the list stays";
  ASSERT_TRUE(test_support::WaitUntil([this] { return view().recording() != nullptr; }));
  EXPECT_EQ(view().recording()->dataName(), "Standard 2 km");
  EXPECT_FALSE(held.let_go_late());
  EXPECT_TRUE(boxes.empty());
}

// The recording's range is asked for at every call without waiting: the last answer stands
// while the next is on its way, one request at a time, and a later call gives the new answer.
TEST_F(SlowServer, TheRangeIsAskedWithoutWaitingAndTheLastAnswerStands)
{
  Data& data = Open();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !data.range_asked(); }));
  const auto opening = data.opening_range();
  proxy.SetAlter("GetDataRange", [](google::protobuf::Message& reply) {
    auto& range = dynamic_cast<quorvex_data_server::DataRange&>(reply);
    range.set_end_mm(range.end_mm() + 5000);
  });
  Holding held(proxy, "GetDataRange");
  const int calls = proxy.Calls("GetDataRange");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(data.coords(), opening);
  ASSERT_TRUE(test_support::WaitUntil([this] { return proxy.Held("GetDataRange") > 0; }));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(data.coords(), opening);
  EXPECT_EQ(proxy.Calls("GetDataRange"), calls + 1) << "one request at a time";
  held.release();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !data.range_asked(); }));
  EXPECT_EQ(data.coords(), std::make_pair(opening.first, opening.second + 5000));
  EXPECT_FALSE(held.let_go_late());
}

}  // namespace
