// A server slow at one thing (the calls of one method held unanswered) while the other calls
// answer: whatever the user does, the window goes on answering while such a call is held, what
// it waits for comes once the call is answered, and a recording whose notebook is held closes at
// once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QMetaObject>
#include <gtest/gtest.h>

#include "app/main_window_form.h"
#include "app/proxied_controller_fixture.h"
#include "data/data.h"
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
    for (const char* method : {"GetData", "GetNotebook"})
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
    EXPECT_NE(data, nullptr);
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
      QMetaObject::invokeMethod(
          qApp,
          [this, method, shared] {
            shared->while_held = proxy.Held(method) > 0;
            shared->ran = true;
          },
          Qt::QueuedConnection);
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
TEST_F(SlowServer, ThePageAndTheWidestZoomDoNotWaitForHeldBlocks)
{
  Data& data = Open();
  const struct
  {
    const char* name;
    std::function<void()> action;
  } actions[] = {
      {"page", [this] { main_window()->ui->actionPageNext->trigger(); }},
      {"widest zoom", [this, &data] { view().SetScale(static_cast<int>(data.widest_view_mm())); }},
  };
  for (const auto& action : actions) {
    SCOPED_TRACE(action.name);
    const int calls = proxy.Calls("GetData");
    EXPECT_TRUE(AnswersWhileHeld("GetData", action.action));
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
  EXPECT_TRUE(AnswersWhileHeld("GetData", [&] { app->Jump((first + last) / 2); }));
  EXPECT_TRUE(WaitUntilWhole());
}

// Close, and Quit, while a page waits for held blocks: the recording goes at once, and its calls
// in flight are given up with it, not answered into what is gone.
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
    Open();
    Holding held(proxy, "GetData");
    main_window()->ui->actionPageNext->trigger();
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

// Close, another opening, and Quit, while an opening waits for its notebook: the wait ends at
// once (the read is cancelled), nothing is open afterwards, or the other recording, and no box
// says anything.
TEST_F(SlowServer, CloseAnotherOpeningOrQuitEndsTheWaitForANotebook)
{
  const struct
  {
    const char* name;
    std::function<void()> during;
    bool open_after;
  } cases[] = {
      {"close", [this] { main_window()->ui->actionClose->trigger(); }, false},
      {"another opening",
       [this] {
         proxy.Release("GetNotebook");
         app->OpenPsp(passport("standard.xml"));
       },
       true},
      {"quit", [] { main_window()->close(); }, false},  // last: the window is gone afterwards
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->ClosePsp();
    boxes.clear();
    Holding held(proxy, "GetNotebook");
    const int calls = proxy.Calls("GetNotebook");
    // Posted once the read is held; it runs inside the opening when the window answers.
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    std::thread watch([this, ran, during = c.during] {
      const auto end = std::chrono::steady_clock::now() + test_support::kPatience;
      while (proxy.Held("GetNotebook") == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
      QMetaObject::invokeMethod(
          qApp,
          [ran, during] {
            *ran = true;
            during();
          },
          Qt::QueuedConnection);
    });
    app->OpenPsp(passport("standard.xml"));
    // The event runs while the opening is on its way, and the held read is given up, not
    // answered.
    EXPECT_TRUE(test_support::WaitUntil([ran] { return ran->load(); }));
    watch.join();
    EXPECT_TRUE(test_support::WaitUntil([this] { return !app || !app->opening(); }));
    EXPECT_TRUE(test_support::WaitUntil([this] { return proxy.Held("GetNotebook") == 0; }));
    EXPECT_FALSE(held.let_go_late());
    held.release();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(view().recording() != nullptr, c.open_after);
    if (c.open_after) {
      EXPECT_TRUE(view().recording()->GetNotebook()->load_error().empty());
      EXPECT_GT(proxy.Calls("GetNotebook"), calls + 1);
    }
  }
}

}  // namespace
