// Frame times of the data view over the bundled data server's standard recording, at 1920 x 1000:
// a pan over cached tiles, a cold full view at several scales, and the server requests per frame.
// The cold views open the dense twins of the sample recordings (see common/bench_passport.h).
// Run under the X server (xcb platform), e.g.
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1080x24" ./draw_data_widget_bench
#include <cstdio>
#include <benchmark/benchmark.h>

#include <memory>
#include <set>

#include <QTest>

#include "common/bench_passport.h"
#include "common/finished_frame.h"
#include "common/show_recording.h"
#include "common/widget_bench_main.h"
#include "data/data.h"
#include "data_draw/draw_ultrasound.h"
#include "data_server/test_control.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"

namespace {

// Counts the frames the view really painted, so that a frame that never reached paintGL shows.
class CountingView : public DrawDataWidget
{
public:
  int64_t painted = 0;

protected:
  void post_draw(QSize) override { ++painted; }
};

struct Bench
{
  data_server::TestServer server;
  CountingView view;
  std::unique_ptr<Data> data;

  Bench()
  {
    view.resize(1920, 1000);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
      std::fprintf(stderr, "the view was not exposed: figures measure an unexposed window\n");
    attach();
  }
  ~Bench() { view.SetData(nullptr); }

  // A freshly opened recording: empty block cache and tile cache.
  void attach(const char* passport = "standard.xml")
  {
    view.SetData(nullptr);
    data = std::make_unique<Data>(server.passport(passport), server.port(), server.host());
    bench_support::ShowRecording(view, *data);
  }

  // One frame, finished on the GPU side.
  void frame() { bench_support::PaintFinishedFrame(view); }
};

Bench* g_bench = nullptr;

void BM_PanCached(benchmark::State& state)
{
  auto& b = *g_bench;
  b.view.SetScale(1000);
  const int first = b.data->coords().first;
  // Warm the cache over the pan range.
  for (int step = 0; step <= 20; ++step) {
    b.view.SetCoord(first + 5000 + step * 50);
    b.frame();
  }
  b.server.control().ResetCounters();
  const int64_t painted_before = b.view.painted;
  int step = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    b.view.SetCoord(first + 5000 + (step++ % 21) * 50);
    b.frame();
    ++frames;
  }
  state.counters["GetPathCoord/frame"] =
      static_cast<double>(b.server.control().Calls("GetPathCoord")) / frames;
  state.counters["GetData/frame"] =
      static_cast<double>(b.server.control().Calls("GetData")) / frames;
  state.counters["painted/frame"] = static_cast<double>(b.view.painted - painted_before) / frames;
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanCached)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColdFullView(benchmark::State& state)
{
  auto& b = *g_bench;
  const int scale = static_cast<int>(state.range(0));
  const int first = b.data->coords().first;
  for (auto _ : state) {
    state.PauseTiming();
    b.attach(bench_support::BenchPassport(b.server, "standard.xml").c_str());
    b.view.SetScale(scale);
    b.view.SetCoord(first + scale / 2);
    state.ResumeTiming();
    b.frame();
  }
}
BENCHMARK(BM_ColdFullView)
    ->Arg(1000)
    ->Arg(20000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A cold full view of the 20 km sample at scale 1000000, its blocks loaded one after another
// (first argument 0) or together with that many requests in flight; GetData calls of the frame
// beside the distinct blocks it asked for. The second argument 0 draws every echo as it is, 1
// folds the echoes that cover the same pixels.
void BM_ColdFullView20km(benchmark::State& state)
{
  auto& b = *g_bench;
  const int in_flight = static_cast<int>(state.range(0));
  const bool merge = data_draw::DrawUltrasound::merge_echoes();
  data_draw::DrawUltrasound::set_merge_echoes(state.range(1) != 0);
  const int scale = 1000000;
  int64_t calls = 0;
  int64_t distinct = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.attach(bench_support::BenchPassport(b.server, "long_20km.xml").c_str());
    if (in_flight == 0)
      b.data->set_load_mode(data::BlockCache::LoadMode::sequential);
    else
      b.data->set_load_mode(data::BlockCache::LoadMode::batch, in_flight);
    b.view.SetScale(scale);
    b.view.SetCoord(b.data->coords().first + scale / 2);
    b.server.control().ResetCounters();
    state.ResumeTiming();
    b.frame();
    state.PauseTiming();
    const auto requests = b.server.control().DataRequests();
    std::set<int32_t> starts;
    for (const auto& r : requests)
      starts.insert(r.start_mm);
    calls += static_cast<int64_t>(requests.size());
    distinct += static_cast<int64_t>(starts.size());
    state.ResumeTiming();
  }
  state.counters["GetData/frame"] = static_cast<double>(calls) / state.iterations();
  state.counters["distinct_blocks/frame"] = static_cast<double>(distinct) / state.iterations();
  b.attach();
  data_draw::DrawUltrasound::set_merge_echoes(merge);
}
BENCHMARK(BM_ColdFullView20km)
    ->Args({0, 1})
    ->Args({8, 1})
    ->Args({16, 1})
    ->Args({16, 0})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  return bench_support::RunWidgetBenchmarks(argc, argv, {.platform = bench_support::Platform::xcb},
                                            [] { bench_support::RunWithFixture(g_bench); });
}
