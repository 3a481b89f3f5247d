// Costs of the controller over the bundled data server's standard recording:
//  - opening, split by phase: the recording itself (server open, notebook, range, description),
//    the whole OpenPsp (plus shift table, band layout, views, controls, slider), and OpenPsp up to
//    the first finished frame of the data view;
//  - one cursor move as the data view reports it (status bar with its path-coordinate request,
//    depth script, HWS sensitivities): mean and p99 over 1000 moves, and server requests per move.
// Run under the X server (xcb platform), e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./app_bench
#include <cstdio>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <vector>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include "app/application.h"
#include "app/mainwindow.h"
#include "app/main_window_form.h"
#include "data/data.h"
#include "data_server/test_control.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"
#include "settings/settings.h"

namespace {

struct Bench
{
  data_server::TestServer server;
  std::unique_ptr<Application> app;
  MainWindow* window = nullptr;
  QString psp;

  Bench()
  {
    app = std::make_unique<Application>(*qApp);
    GeneralProperties& general = Application::settings_user().generalProperties();
    general.proxyHost = QString::fromStdString(server.host());
    general.proxyPort = server.port();
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* w = qobject_cast<MainWindow*>(widget))
        window = w;
    window->resize(1600, 900);
    if (!QTest::qWaitForWindowExposed(window))
      std::fprintf(stderr, "the main window was not exposed: figures measure an unexposed one\n");
    psp = QString::fromStdString(server.passport("standard.xml"));
  }

  DrawDataWidget& view() { return *window->ui->widget_data_draw; }

  // One painted frame, finished on the GPU side (repaint() alone does not reach paintGL here).
  void frame()
  {
    view().update();
    QCoreApplication::sendPostedEvents(&view(), QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    view().makeCurrent();
    QOpenGLContext::currentContext()->functions()->glFinish();
    view().doneCurrent();
  }
};

Bench* g_bench = nullptr;

int64_t requests(const data_server::TestControl& control)
{
  int64_t total = 0;
  for (const char* method : {"OpenData", "CloseData", "GetDataInfo", "GetDataRange", "GetData",
                             "GetNotebook", "GetPathCoord"})
    total += control.Calls(method);
  return total;
}

void BM_OpenRecordingOnly(benchmark::State& state)
{
  auto& b = *g_bench;
  b.app->ClosePsp();
  for (auto _ : state) {
    Data data(b.psp.toStdString(), b.server.port(), b.server.host());
    benchmark::DoNotOptimize(data.get_block_len());
  }
}

void BM_OpenPsp(benchmark::State& state)
{
  auto& b = *g_bench;
  for (auto _ : state)
    b.app->OpenPsp(b.psp);
  b.app->ClosePsp();
}

void BM_OpenPspToFirstFrame(benchmark::State& state)
{
  auto& b = *g_bench;
  b.server.control().ResetCounters();
  for (auto _ : state) {
    b.app->OpenPsp(b.psp);
    b.frame();
  }
  state.counters["requests_per_open"] =
      benchmark::Counter(static_cast<double>(requests(b.server.control())) / state.iterations());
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
  data::BlockCache::set_default_load_mode(in_flight == 0 ? data::BlockCache::LoadMode::sequential
                                                         : data::BlockCache::LoadMode::batch,
                                          std::max(in_flight, 1));
  b.server.control().ResetCounters();
  for (auto _ : state) {
    b.app->OpenPsp(b.psp);
    b.frame();
  }
  state.counters["GetData_per_open"] = benchmark::Counter(
      static_cast<double>(b.server.control().Calls("GetData")) / state.iterations());
  b.app->ClosePsp();
  data::BlockCache::set_default_load_mode(data::BlockCache::LoadMode::batch);
}

// 1000 cursor moves across the first 200 m of the recording, 200 mm apart.
void BM_CursorMove(benchmark::State& state)
{
  auto& b = *g_bench;
  const int first = Data(b.psp.toStdString(), b.server.port(), b.server.host()).coords().first;
  b.app->OpenPsp(b.psp);
  b.frame();
  std::vector<double> us;
  int64_t moves = 0;
  b.server.control().ResetCounters();
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < 1000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      b.app->onCursorPos(0, first + 1000 + i * 200, 40 + i % 100);
      us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
    }
    moves += 1000;
  }
  std::sort(us.begin(), us.end());
  state.counters["mean_us"] = std::accumulate(us.begin(), us.end(), 0.0) / us.size();
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["requests_per_move"] =
      static_cast<double>(requests(b.server.control())) / static_cast<double>(moves);
  state.counters["GetPathCoord_per_move"] =
      static_cast<double>(b.server.control().Calls("GetPathCoord")) / static_cast<double>(moves);
  b.app->ClosePsp();
}

BENCHMARK(BM_OpenRecordingOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPsp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPspToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPspToFirstFrameByLoadMode)->Arg(0)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
  // Settings and scripts of the run go to a folder of their own.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "quorvex-app-bench";
  std::filesystem::remove_all(root);
  for (const char* sub : {"home", "config", "data"})
    std::filesystem::create_directories(root / sub);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "xcb", 1);

  QApplication::setOrganizationName(QStringLiteral("Kestrin"));
  QApplication::setApplicationName(QStringLiteral("Quorvex"));
  QApplication::setApplicationVersion(QStringLiteral("0.3.0.1"));
  QApplication qapp(argc, argv);
  benchmark::Initialize(&argc, argv);
  {
    Bench bench;
    g_bench = &bench;
    benchmark::RunSpecifiedBenchmarks();
    g_bench = nullptr;
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(root);
  return 0;
}
