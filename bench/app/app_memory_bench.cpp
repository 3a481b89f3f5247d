// Resident memory of the whole viewer over minutes of paging with the lens and the video window
// open: the bundled server's 20 km recording (one video channel) served from a child process, the
// main window at 1600 x 900 with the lens and the video window shown; each frame the data view
// pages forward (back to the start at the recording's end) and the cursor crosses the page, so
// the lens and the video window follow it. The resident set is sampled every 30 s.
//
// At the end the growth of the resident set (above the viewer with its windows shown and nothing
// open) is set beside what the caches hold: the block cache's payload, the texels of the data
// view's and the lens view's tile caches, and the video frame cache's bytes. The bound to meet:
// growth within 1.6 times their sum, and a plateau: the samples of the last third of the run
// spread by little.
//
// QUORVEX_MEMORY_BENCH_SECONDS sets the length of the run (600 by default),
// QUORVEX_MEMORY_BENCH_PASSPORT the recording of the sample catalogue (long_20km.xml; with
// moscow_video4.xml four video channels are shown). Run under the X server, e.g.
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1080x24" ./app_memory_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include "app/application.h"
#include "app/main_window_form.h"
#include "app/mainwindow.h"
#include "common/finished_frame.h"
#include "common/memory_figures.h"
#include "common/server_process.h"
#include "common/widget_bench_main.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_widget_drawer.h"
#include "lens/lens_ultrasound.h"
#include "settings/settings.h"
#include "show_video/frame_cache.h"
#include "show_video/show_video_dlg.h"
#include "utils/text_conversion.h"

namespace {

using bench_support::kMiB;
using bench_support::StatusBytes;

bench_support::ServerProcess* g_server = nullptr;

std::chrono::seconds RunLength()
{
  const char* text = std::getenv("QUORVEX_MEMORY_BENCH_SECONDS");
  return std::chrono::seconds(text ? std::max(1, std::atoi(text)) : 600);
}

std::string Passport()
{
  const char* name = std::getenv("QUORVEX_MEMORY_BENCH_PASSPORT");
  return name ? name : "long_20km.xml";
}

// The number of video channels of the recording the view shows.
size_t data_channels(const DrawDataWidget& view)
{
  return view.recording() ? view.recording()->OpenVideo().size() : 0;
}

double Texels(const DrawDataWidget* view)
{
  return view && view->drawer() ? static_cast<double>(view->drawer()->cache().bytes()) : 0.0;
}

void BM_PagingWithLensAndVideo(benchmark::State& state)
{
  bench_support::ServerProcess& server = *g_server;
  Application app(*qApp);
  GeneralProperties& general = Application::settings_user().generalProperties();
  general.proxyHost = QStringLiteral("127.0.0.1");
  general.proxyPort = server.port();
  MainWindow* window = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<MainWindow*>(widget))
      window = w;
  window->resize(1600, 900);
  if (!QTest::qWaitForWindowExposed(window)) {
    state.SkipWithError("the main window was never exposed");
    return;
  }
  DrawDataWidget& view = *window->ui->widget_data_draw;
  QTest::qWait(200);
  const double base = StatusBytes("VmRSS");

  app.OpenPsp(utils::from_utf8(server.passport()));
  auto* lens = window->findChild<lens::LensUltrasoundDlg*>();
  auto* video = window->findChild<show_video::ShowVideoDlg*>();
  if (!lens || !video) {
    state.SkipWithError("the lens or the video window is missing");
    return;
  }
  // The video window opens the recording's video when it is shown, with the channels ticked:
  // every one the recording has.
  QStringList channels;
  for (size_t i = 0; i < data_channels(view); ++i)
    channels << QString::number(i);
  video->restoreCheckedChannels(channels);
  app.onShowLensUS();
  app.onShowVideoDlg();
  if (!QTest::qWaitForWindowExposed(lens) || !QTest::qWaitForWindowExposed(video)) {
    state.SkipWithError("the lens or the video window was never exposed");
    return;
  }
  // The lens's own data view is the one DrawDataWidget among its children.
  const DrawDataWidget* lens_view = lens->findChild<DrawDataWidget*>();
  Data* data = view.recording();
  if (!data) {
    state.SkipWithError("the recording did not open");
    return;
  }
  const auto [first, last] = data->opening_range();

  const auto length = RunLength();
  const auto started = std::chrono::steady_clock::now();
  auto next_sample = started;
  std::vector<std::pair<double, double>> samples;  // seconds from the start, MiB
  int frames = 0;
  int x = 0;
  for (auto _ : state) {
    while (std::chrono::steady_clock::now() - started < length) {
      const auto [left, right] = view.GetCoords();
      if (right >= last)
        view.SetCoord(first + static_cast<int>((right - left) / 2));
      else
        view.Action(DrawDataWidget::PageNext);
      for (int step = 0; step < 4; ++step) {
        x = (x + 173) % std::max(1, view.width() - 2);
        QTest::mouseMove(&view, QPoint(x + 1, view.height() * (step + 1) / 5));
      }
      bench_support::PaintFinishedFrame(view);
      QCoreApplication::processEvents();
      ++frames;
      if (const auto now = std::chrono::steady_clock::now(); now >= next_sample) {
        samples.emplace_back(std::chrono::duration<double>(now - started).count(),
                             StatusBytes("VmRSS") / kMiB);
        next_sample += std::chrono::seconds(30);
      }
    }
  }
  samples.emplace_back(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
      StatusBytes("VmRSS") / kMiB);

  // What the caches hold now, the video frames as the cache counts them.
  const double texels = Texels(&view) + Texels(lens_view);
  const double frames_held =
      video->cache() ? static_cast<double>(video->cache()->ByteCount()) : 0.0;
  const auto payload = bench_support::CachedBlocks(*data, first, last + 1);
  const double caches = payload.bytes + texels + frames_held;

  const double end = samples.back().second * kMiB;
  state.counters["frames"] = frames;
  state.counters["base_MiB"] = base / kMiB;
  state.counters["end_MiB"] = end / kMiB;
  state.counters["peak_MiB"] = StatusBytes("VmHWM") / kMiB;
  state.counters["cached_blocks"] = payload.blocks;
  state.counters["block_payload_MiB"] = payload.bytes / kMiB;
  state.counters["tile_texels_MiB"] = texels / kMiB;
  state.counters["video_frames_MiB"] = frames_held / kMiB;
  // The spread of the samples taken in the last third of the run.
  const double last_third = samples.back().first * 2 / 3;
  double low = samples.back().second;
  double high = low;
  for (const auto& [seconds, mib] : samples)
    if (seconds >= last_third) {
      low = std::min(low, mib);
      high = std::max(high, mib);
    }
  state.counters["last_third_spread_MiB"] = high - low;
  for (const auto& [seconds, mib] : samples)
    std::printf("rss at %4.0f s: %.1f MiB\n", seconds, mib);
  state.counters["caches_MiB"] = caches / kMiB;
  state.counters["(end-base)/caches"] = (end - base) / caches;
  state.counters["end/caches"] = end / caches;
  app.ClosePsp();
}
BENCHMARK(BM_PagingWithLensAndVideo)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  bench_support::ServerProcess server(Passport());
  g_server = &server;
  const int result = bench_support::RunWidgetBenchmarks(argc, argv,
                                                        {.private_home = "quorvex_app_memory_bench",
                                                         .viewer_identity = true,
                                                         .platform = bench_support::Platform::xcb});
  g_server = nullptr;
  return result;
}
