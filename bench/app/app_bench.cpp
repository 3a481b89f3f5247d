// Costs of the controller over the bundled data server's standard recording:
//  - opening, split by phase: the recording itself (server open, notebook, range, description),
//    the whole OpenPsp (plus shift table, band layout, views, controls, slider), and OpenPsp up to
//    the first finished frame of the data view; OpenPsp alternating between two recordings of
//    different channels;
//  - one cursor move as the data view reports it (status bar with its path-coordinate request,
//    depth script, HWS sensitivities) until its path read-out is shown (the answer comes through
//    the event loop): mean and p99 over 1000 moves, and server requests per move.
// The recording is the dense twin of the standard one (see common/bench_passport.h).
// Run under the X server (xcb platform), e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./app_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QList>
#include <QPointer>

#include "app/main_window_form.h"
#include "app/mainwindow.h"
#include "app/status_bar.h"
#include "common/bench_passport.h"
#include "common/move_times.h"
#include "common/viewer_shell.h"
#include "common/widget_bench_main.h"
#include "data/data.h"
#include "data_server/test_control.h"
#include "utils/text_conversion.h"

namespace {

// The viewer over the standard recording.
struct Bench : bench_support::ViewerShell
{
  QString psp = utils::from_utf8(bench_support::BenchPassport(server, "standard.xml"));
};

Bench* g_bench = nullptr;

void BM_OpenRecordingOnly(benchmark::State& state)
{
  auto& b = *g_bench;
  b.app->ClosePsp();
  for (auto _ : state) {
    Data data(utils::to_path(b.psp), b.server.port(), b.server.host());
    benchmark::DoNotOptimize(data.get_block_len());
  }
}

// Holds the paint requests back while it is installed on the application, so that the events
// an opening posts can be delivered without drawing a frame (BM_OpenPspToFirstFrame counts that).
struct NoPaint : QObject
{
  bool eventFilter(QObject* receiver, QEvent* event) override
  {
    if (event->type() != QEvent::UpdateRequest)
      return false;
    if (!held.contains(receiver))
      held.append(receiver);
    return true;
  }

  QList<QPointer<QObject>> held;
};

// Delivers what the event loop would after an opening, painting left out: the panes' layout and
// polish requests and the deferred deletion of the old ones. Without it they pile up in the
// posted-event list (only a full delivery compacts it), and every later opening scans them, so
// that the figure grew with the number of iterations. The paint requests held back are posted
// again: the window asks for none while one is pending.
void settle_without_paint()
{
  NoPaint filter;
  qApp->installEventFilter(&filter);
  QCoreApplication::sendPostedEvents(nullptr, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  qApp->removeEventFilter(&filter);
  for (const QPointer<QObject>& receiver : filter.held)
    if (receiver)
      QCoreApplication::postEvent(receiver, new QEvent(QEvent::UpdateRequest),
                                  Qt::LowEventPriority);
}

// OpenPsp and the wait until the recording is there: the opening runs on a thread of its own and
// hands the recording to the window through the event loop. With `paint` false the window draws
// nothing meanwhile (as settle_without_paint).
void open_and_wait(Bench& b, const QString& psp, bool paint)
{
  NoPaint filter;
  if (!paint)
    qApp->installEventFilter(&filter);
  b.app->OpenPsp(psp);
  while (b.app->opening())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!paint)
    qApp->removeEventFilter(&filter);
  for (const QPointer<QObject>& receiver : filter.held)
    if (receiver)
      QCoreApplication::postEvent(receiver, new QEvent(QEvent::UpdateRequest),
                                  Qt::LowEventPriority);
}

void BM_OpenPsp(benchmark::State& state)
{
  auto& b = *g_bench;
  for (auto _ : state) {
    open_and_wait(b, b.psp, false);
    settle_without_paint();
  }
  b.app->ClosePsp();
  settle_without_paint();
}

// The same alternating between the standard recording and a one-rail one of another scheme, so
// that no pane of the band panel can be kept from the previous opening.
void BM_OpenPspOtherLayout(benchmark::State& state)
{
  auto& b = *g_bench;
  const QString other =
      utils::from_utf8(bench_support::BenchPassport(b.server, "beta_no_times.xml"));
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    open_and_wait(b, flip ? other : b.psp, false);
    settle_without_paint();
  }
  b.app->ClosePsp();
  settle_without_paint();
}

void BM_OpenPspToFirstFrame(benchmark::State& state)
{
  auto& b = *g_bench;
  b.server.control().ResetCounters();
  for (auto _ : state) {
    open_and_wait(b, b.psp, true);
    b.frame();
  }
  state.counters["requests_per_open"] =
      benchmark::Counter(static_cast<double>(b.requests()) / state.iterations());
  state.counters["GetData_per_open"] = benchmark::Counter(
      static_cast<double>(b.server.control().Calls("GetData")) / state.iterations());
  b.app->ClosePsp();
}

// The same with the blocks of every tile loaded one after another (argument 0) or together with
// that many requests in flight.
void BM_OpenPspToFirstFrameByLoadMode(benchmark::State& state)
{
  auto& b = *g_bench;
  const int in_flight = static_cast<int>(state.range(0));
  ApplicationEnv env;
  env.block_load_mode =
      in_flight == 0 ? data::BlockCache::LoadMode::sequential : data::BlockCache::LoadMode::batch;
  env.blocks_in_flight = std::max(in_flight, 1);
  b.Restart(std::move(env));
  b.server.control().ResetCounters();
  for (auto _ : state) {
    open_and_wait(b, b.psp, true);
    b.frame();
  }
  state.counters["GetData_per_open"] = benchmark::Counter(
      static_cast<double>(b.server.control().Calls("GetData")) / state.iterations());
  b.app->ClosePsp();
  b.Restart({});
}

// Opens the standard recording, draws it once and times 1000 cursor moves per iteration, the
// i-th at `place(first, i)` (coordinate and delay; `first` is the recording's first millimetre),
// always in band 0.
template <class Place>
void time_cursor_moves(benchmark::State& state, Place&& place)
{
  auto& b = *g_bench;
  const int first = Data(utils::to_path(b.psp), b.server.port(), b.server.host()).coords().first;
  open_and_wait(b, b.psp, true);
  b.frame();
  const QLabel* path = b.window->ui->statusbar->findChild<QLabel*>(QStringLiteral("path"));
  const QString waiting = QString::fromLatin1(StatusBar::kWaiting);
  bench_support::MoveTimes times;
  int64_t moves = 0;
  b.server.control().ResetCounters();
  for (auto _ : state) {
    times.Clear();
    for (int i = 0; i < 1000; ++i) {
      const auto [mm, delay] = place(first, i);
      // Until the path read-out is shown: its answer comes through the event loop.
      times.Time([&] {
        b.app->onCursorPos(0, mm, delay);
        while (path && path->text() == waiting)
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      });
    }
    moves += 1000;
  }
  times.Report(state);
  state.counters["requests_per_move"] =
      static_cast<double>(b.requests()) / static_cast<double>(moves);
  state.counters["GetPathCoord_per_move"] =
      static_cast<double>(b.server.control().Calls("GetPathCoord")) / static_cast<double>(moves);
  b.app->ClosePsp();
}

// 1000 cursor moves across the first 200 m of the recording, 200 mm apart: the coordinate, path
// coordinate, delay and depth read-outs change on every move, the side on none.
void BM_CursorMove(benchmark::State& state)
{
  time_cursor_moves(
      state, [](int first, int i) { return std::pair(first + 1000 + i * 200, 40 + i % 100); });
}

// 1000 cursor moves up and down one band at one coordinate (the delay cycles over 100 values):
// only the delay and depth read-outs change, and the depths repeat.
void BM_CursorMoveAlongDelay(benchmark::State& state)
{
  time_cursor_moves(state, [](int first, int i) { return std::pair(first + 1000, 40 + i % 100); });
}

BENCHMARK(BM_OpenRecordingOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPsp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPspOtherLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPspToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPspToFirstFrameByLoadMode)->Arg(0)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CursorMoveAlongDelay)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
  // Settings and scripts of the run go to a folder of their own.
  return bench_support::RunWidgetBenchmarks(argc, argv,
                                            {.private_home = "quorvex-app-bench",
                                             .viewer_identity = true,
                                             .platform = bench_support::Platform::xcb_unless_given},
                                            [] { bench_support::RunWithFixture(g_bench); });
}
