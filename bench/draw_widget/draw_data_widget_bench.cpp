// Frame times of the data view over the bundled data server's standard recording, at 1920 x 1000:
// a pan over cached tiles (with the frame's passes as they are, and with every pass the view ever
// made), the frame of an empty QOpenGLWidget of the same size (what Qt's composition and present
// cost whatever the view paints), a cold full view at several scales, and the server requests
// per frame. The cold views open the dense twins of the sample recordings (see
// common/bench_passport.h). Run under the X server (xcb platform), e.g.
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1080x24" ./draw_data_widget_bench
// Wall times of the software renderer swing with the load of the machine; the pan benchmarks
// also count the process's CPU time per frame (every thread: the GUI thread, the renderer's and
// the in-process server's), and under
//   valgrind --tool=callgrind --instr-atstart=no ./draw_data_widget_bench --benchmark_filter=Pan
// only their timed loops are counted, a figure that repeats from run to run.
// With QUORVEX_BENCH_SERVER the view reads an outside server (see common/outside_server.h) and
// the figures that count the in-process server's calls are left out.
#include <cstdio>
#include <ctime>
#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <QCoreApplication>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <QTest>

#include "common/bench_passport.h"
#include "common/finished_frame.h"
#include "common/outside_server.h"
#include "common/show_recording.h"
#include "common/widget_bench_main.h"
#include "data/data.h"
#include "data_server/test_control.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/frame_passes.h"
#include "draw_widget/tile_retry.h"
#include "openGL_primitives/copy_texture.h"
#include "openGL_primitives/frame_buffer.h"
#include "openGL_primitives/texture.h"

namespace {

// Counts the frames the view really painted, so that a frame that never reached paintGL shows,
// and the wall time spent in paintGL (what the GUI thread hands the renderer; the renderer's
// threads draw it later, while Qt composes the window).
class CountingView : public DrawDataWidget
{
public:
  int64_t painted = 0;
  double paint_ms = 0.0;

protected:
  void post_draw(QSize) override { ++painted; }
  void paintGL() override
  {
    const auto start = std::chrono::steady_clock::now();
    DrawDataWidget::paintGL();
    paint_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
};

// CPU time of the whole process (every thread) in milliseconds.
double process_cpu_ms()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Bench
{
  data_server::TestServer server;
  // Where the view's data comes from instead, when the environment names an outside server.
  std::optional<bench_support::OutsideServer> outside =
      bench_support::OutsideServerFromEnvironment();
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
    const std::string path = server.passport(passport);
    if (outside)
      data = std::make_unique<Data>(outside->passport(path), outside->port, outside->host);
    else
      data = std::make_unique<Data>(path, server.port(), server.host());
    bench_support::ShowRecording(view, *data);
  }

  // One frame, finished on the GPU side.
  void frame() { bench_support::PaintFinishedFrame(view); }

  // Frames until the view is whole: a frame that ran out its wait for blocks (the window's 2 s)
  // leaves grey tiles, drawn again once news of the blocks came. Returns the frames drawn.
  int frame_until_whole()
  {
    int frames = 1;
    frame();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (view.tile_retry().active() && std::chrono::steady_clock::now() < give_up) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      frame();
      ++frames;
    }
    return frames;
  }
};

Bench* g_bench = nullptr;

// Pans over cached tiles, one frame per step, with the view's frame passes as `passes` say.
void pan_cached(benchmark::State& state, const draw_widget::FramePasses& passes)
{
  auto& b = *g_bench;
  b.view.SetFramePasses(passes);
  b.view.SetScale(1000);
  const int first = b.data->coords().first;
  // Warm the cache over the pan range.
  for (int step = 0; step <= 20; ++step) {
    b.view.SetCoord(first + 5000 + step * 50);
    b.frame();
  }
  if (!b.outside)
    b.server.control().ResetCounters();
  const int64_t painted_before = b.view.painted;
  const double paint_before = b.view.paint_ms;
  int step = 0;
  int64_t frames = 0;
  const double cpu_before = process_cpu_ms();
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    b.view.SetCoord(first + 5000 + (step++ % 21) * 50);
    b.frame();
    ++frames;
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  const double cpu = process_cpu_ms() - cpu_before;
  b.view.SetFramePasses({});
  if (!b.outside) {
    state.counters["GetPathCoord/frame"] =
        static_cast<double>(b.server.control().Calls("GetPathCoord")) / frames;
    state.counters["GetData/frame"] =
        static_cast<double>(b.server.control().Calls("GetData")) / frames;
  }
  state.counters["painted/frame"] = static_cast<double>(b.view.painted - painted_before) / frames;
  state.counters["paintGL_ms"] = (b.view.paint_ms - paint_before) / frames;
  state.counters["cpu_ms/frame"] = cpu / frames;
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_PanCached(benchmark::State& state)
{
  pan_cached(state, {});
}
BENCHMARK(BM_PanCached)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pan with every pass as the view made it before: a full-frame clear under the tiles,
// RGB tiles drawn through a shader that samples their filter, a QPainter over every frame, the
// framebuffer invalidated by Qt before each paint.
void BM_PanCachedAllPasses(benchmark::State& state)
{
  pan_cached(state, draw_widget::FramePasses::All());
}
BENCHMARK(BM_PanCachedAllPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pan with one choice of the frame's made the old way: 0 the full-frame clear, 1 the
// sampling copy shader, 2 RGB tiles, 3 the QPainter over every frame, 4 the framebuffer
// invalidated by Qt. What each saves is its time less BM_PanCached's in the same run.
void BM_PanCachedWithout(benchmark::State& state)
{
  draw_widget::FramePasses passes;
  switch (state.range(0)) {
  case 0:
    passes.clear_gaps_only = false;
    break;
  case 1:
    passes.blit_tiles = false;
    break;
  case 2:
    passes.rgba_tiles = false;
    break;
  case 3:
    passes.painter_when_needed = false;
    break;
  default:
    passes.keep_framebuffer = false;
    break;
  }
  pan_cached(state, passes);
}
BENCHMARK(BM_PanCachedWithout)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// An empty QOpenGLWidget of the view's size, shown in its place: what Qt's composition of the
// widget's framebuffer into the window and the present cost per frame whatever the view paints.
class EmptyView : public QOpenGLWidget
{
protected:
  void paintGL() override {}
};

void BM_EmptyFrame(benchmark::State& state)
{
  auto& b = *g_bench;
  EmptyView view;
  view.resize(b.view.size());
  b.view.hide();
  view.show();
  if (!QTest::qWaitForWindowExposed(&view))
    state.SkipWithError("the empty view was never exposed");
  for (int i = 0; i < 5; ++i)
    bench_support::PaintFinishedFrame(view);
  int64_t frames = 0;
  const double cpu_before = process_cpu_ms();
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    bench_support::PaintFinishedFrame(view);
    ++frames;
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  state.counters["cpu_ms/frame"] = (process_cpu_ms() - cpu_before) / std::max<int64_t>(frames, 1);
  view.hide();
  b.view.show();
  if (!QTest::qWaitForWindowExposed(&b.view))
    std::fprintf(stderr,
                 "the view was not exposed again: later figures measure an unexposed window\n");
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One full-frame pass of the view's frame alone, into a 1920 x 1000 RGBA framebuffer of the
// view's context, finished each time: 0 the mid-grey clear, 1 an RGB tile drawn through the
// copy shader (sampled through its linear filter), 2 the same tile blitted, 3 an RGBA tile
// blitted, 4 the RGBA tile blitted into the view's own framebuffer (the one a frame paints);
// then two RGBA tiles 2048 wide into the view's framebuffer across its left edge, as a pan frame
// places them: 5 through CopyTexture::Blit, which cuts the rectangles to the framebuffer, 6 by a
// glBlitFramebuffer of the whole tile reaching past the edge (what the cut saves).
void BM_FramePass(benchmark::State& state)
{
  auto& b = *g_bench;
  const int pass = static_cast<int>(state.range(0));
  const QSize size(1920, 1000);
  const bool across = pass >= 5;
  const QSize tile_size = across ? QSize(2048, 1000) : size;
  b.view.makeCurrent();
  {
    QOpenGLExtraFunctions& gl = *QOpenGLContext::currentContext()->extraFunctions();
    QOpenGLFramebufferObject frame(size, GL_TEXTURE_2D);
    using Format = openGL_primitives::Texture::Format;
    const bool rgba = pass >= 3;
    openGL_primitives::Texture tile(gl, rgba ? Format::rgba : Format::rgb);
    const size_t texel = rgba ? 4 : 3;
    std::vector<unsigned char> texels(static_cast<size_t>(tile_size.width()) * tile_size.height() *
                                      texel);
    for (size_t i = 0; i < texels.size(); ++i)
      texels[i] = static_cast<unsigned char>(i * 7919 % 251);
    tile.SetResolution(tile_size, texels.data());
    openGL_primitives::CopyTexture copy(gl);
    openGL_primitives::FrameBuffer read(gl);
    if (pass >= 4)
      gl.glBindFramebuffer(GL_FRAMEBUFFER, b.view.defaultFramebufferObject());
    else
      frame.bind();
    // The first tile of a pan frame: its left 445 columns lie left of the view.
    const QPoint left(-445, 0);
    for (auto _ : state) {
      if (pass == 0) {
        gl.glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
      } else if (pass == 1) {
        copy.Draw(size, tile.texture(), QRect(QPoint(0, 0), size));
      } else if (pass == 6) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, read.name());
        gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  tile.texture(), 0);
        gl.glBlitFramebuffer(0, 0, tile_size.width(), tile_size.height(), left.x(), left.y(),
                             left.x() + tile_size.width(), left.y() + tile_size.height(),
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, b.view.defaultFramebufferObject());
      } else {
        copy.Blit(tile, across ? left : QPoint(0, 0), size);
      }
      gl.glFinish();
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, b.view.defaultFramebufferObject());
  }
  b.view.doneCurrent();
}
BENCHMARK(BM_FramePass)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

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
// (first argument 0) or together with that many requests in flight, timed until the view is
// whole: each frame waits for blocks as the window's do (2 s at most), and the view is drawn
// again when those left on their way have come. GetData calls beside the distinct blocks asked
// for, and the frames it took. The second argument 0 draws every echo as it is, 1 folds the
// echoes that cover the same pixels.
void BM_ColdFullView20km(benchmark::State& state)
{
  auto& b = *g_bench;
  const int in_flight = static_cast<int>(state.range(0));
  const draw_widget::FramePasses passes = b.view.frame_passes();
  draw_widget::FramePasses compared = passes;
  compared.echoes.merge = state.range(1) != 0;
  b.view.SetFramePasses(compared);
  const int scale = 1000000;
  int64_t calls = 0;
  int64_t distinct = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.attach(bench_support::BenchPassport(b.server, "long_20km.xml").c_str());
    b.data->set_block_wait(std::chrono::seconds(2));
    if (in_flight == 0)
      b.data->set_load_mode(data::BlockCache::LoadMode::sequential);
    else
      b.data->set_load_mode(data::BlockCache::LoadMode::batch, in_flight);
    b.view.SetScale(scale);
    b.view.SetCoord(b.data->coords().first + scale / 2);
    if (!b.outside)
      b.server.control().ResetCounters();
    state.ResumeTiming();
    frames += b.frame_until_whole();
    if (b.outside)
      continue;
    state.PauseTiming();
    const auto requests = b.server.control().DataRequests();
    std::set<int32_t> starts;
    for (const auto& r : requests)
      starts.insert(r.start_mm);
    calls += static_cast<int64_t>(requests.size());
    distinct += static_cast<int64_t>(starts.size());
    state.ResumeTiming();
  }
  state.counters["frames"] = static_cast<double>(frames) / state.iterations();
  if (!b.outside) {
    state.counters["GetData/view"] = static_cast<double>(calls) / state.iterations();
    state.counters["distinct_blocks/view"] = static_cast<double>(distinct) / state.iterations();
  }
  b.attach();
  b.view.SetFramePasses(passes);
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
