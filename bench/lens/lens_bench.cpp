// Costs of the lens window:
//  - one main-cursor move with the lens shown (lens update, A-scan extraction, A-scan plot and
//    lens frame, both finished), with "Save Scale" on and off: mean and p99 over 400 moves across
//    4 m of the standard recording at 800 x 600, and data-server requests per move once the
//    blocks are cached;
//  - the A-scan extraction alone for 16, 64 and 256 channels (an offline recording);
//  - one A-scan paint of 16 channels over 200 and 4000 delay steps, as bars and as lines.
// Run under the X server (xcb platform), e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./lens_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QCheckBox>
#include <QImage>
#include <QTest>

#include "areas/calc.h"
#include "common/finished_frame.h"
#include "common/move_times.h"
#include "common/show_recording.h"
#include "common/ascan_sweep.h"
#include "common/wide_recording.h"
#include "common/widget_bench_main.h"
#include "data/data.h"
#include "data_server/test_control.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_lens_widget.h"
#include "draw_widget/draw_data_widget.h"
#include "lens/ascan_widget.h"
#include "lens/lens_ultrasound.h"
#include "lens/lens_ultrasound_form.h"

namespace {

int64_t requests(const data_server::TestControl& control)
{
  int64_t total = 0;
  for (const char* method : {"OpenData", "GetDataInfo", "GetDataRange", "GetData", "GetNotebook",
                             "GetPathCoord", "GetChannelHWS"})
    total += control.Calls(method);
  return total;
}

void BM_LensCursorMove(benchmark::State& state)
{
  data_server::TestServer server;
  DrawDataWidget main;
  main.resize(800, 600);
  main.show();
  if (!QTest::qWaitForWindowExposed(&main))
    state.SkipWithError("the main view did not show");
  auto data = std::make_unique<Data>(server.passport("standard.xml"), server.port(), server.host());
  const areas::Calc calc = bench_support::ShowRecording(main, *data);
  const data::ChannelKeys keys = data->channels()->keys();
  const int first = data->coords().first;
  main.SetCoord(first + 5000);

  lens::LensUltrasoundDlg dlg(nullptr, &main, {});
  dlg.SetData(data.get());
  dlg.SetVisibleChannels(keys);
  dlg.form().cb_save_scale->setChecked(state.range(0) != 0);
  dlg.resize(800, 600);
  dlg.show();
  if (!QTest::qWaitForWindowExposed(&dlg))
    state.SkipWithError("the lens did not show");

  // The second band with channels, at 400 columns: 4 m of the main view at its scale.
  const auto bar = calc.GetBar(1, nullptr);
  const int row = bar ? (bar->a + bar->b) / 2 : 50;
  auto move = [&](int i) {
    QTest::mouseMove(main.windowHandle(), QPoint(200 + (i % 400), row));
    bench_support::PaintFinishedFrame(*dlg.form().draw_bscan);
    dlg.form().ascan_draw->repaint();
  };
  for (int i = 0; i < 400; ++i)  // warm the block cache and the tiles
    move(i);

  bench_support::MoveTimes times;
  int64_t moves = 0;
  server.control().ResetCounters();
  for (auto _ : state) {
    times.Clear();
    for (int i = 0; i < 400; ++i)
      times.Time([&] { move(i + 1); });
    moves += 400;
  }
  times.Report(state);
  state.counters["requests_per_move"] =
      static_cast<double>(requests(server.control())) / static_cast<double>(moves);
  state.counters["GetData_per_move"] =
      static_cast<double>(server.control().Calls("GetData")) / static_cast<double>(moves);
  dlg.SetData(nullptr);
  main.SetData(nullptr);
}
BENCHMARK(BM_LensCursorMove)
    ->ArgName("save_scale")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Extract(benchmark::State& state)
{
  // 256 ultrasound channels (2 rails x 128), 70 coordinates of 20 echoes per block and channel.
  static const std::unique_ptr<Data> wide = bench_support::WideUltrasoundRecording(256, 20000);
  bench_support::SweepAscanExtraction(state, *wide, 18000);
}
BENCHMARK(BM_Extract)
    ->ArgName("channels")
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

void BM_AscanPaint(benchmark::State& state)
{
  const int span = static_cast<int>(state.range(0));
  AScanWidget w;
  w.resize(600, 300);
  w.bars = state.range(1) != 0;
  w.SetDelayRange(0, span);
  for (int ch = 0; ch < 16; ++ch) {
    std::vector<quorvex_data_lib::Ultrasound::Sample> samples;
    for (int k = 0; k < 40; ++k)
      samples.push_back({1000, int16_t((k * 97 + ch * 13) % span), int16_t((k * 53 + ch) % 255)});
    w.AddAscan(QColor::fromHsv(ch * 20, 255, 255), samples, 0);
  }
  QImage image(w.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    w.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_AscanPaint)
    ->ArgNames({"delays", "bars"})
    ->Args({200, 1})
    ->Args({4000, 1})
    ->Args({200, 0})
    ->Args({4000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
  return bench_support::RunWidgetBenchmarks(
      argc, argv,
      {.private_home = "quorvex-lens-bench",
       .platform = bench_support::Platform::xcb_unless_given});
}
