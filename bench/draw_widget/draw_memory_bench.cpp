// Resident memory of the data view while paging: 5 km of the bundled server's 20 km recording at
// 15 m across the screen (1920 x 1000), one page per frame. Reports the peak resident set during
// the paging (VmHWM, reset just before it), the resident set once it is over (VmRSS), and beside
// them what the caches hold: the block cache's payload (every cached block's structures and
// vectors) and the tile cache's texels. The data server runs in a child process. Run under the X
// server (xcb platform), e.g.
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1080x24" ./draw_memory_bench
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QTest>

#include "common/finished_frame.h"
#include "common/memory_figures.h"
#include "common/server_process.h"
#include "common/show_recording.h"
#include "common/widget_bench_main.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_widget_drawer.h"

namespace {

using bench_support::kMiB;
using bench_support::ServerProcess;
using bench_support::StatusBytes;

constexpr int kScale = 15000;       // mm across the screen
constexpr int kDistance = 5000000;  // mm paged through

ServerProcess* g_server = nullptr;

class View : public DrawDataWidget
{
public:
  // One frame, finished on the GPU side.
  void frame() { bench_support::PaintFinishedFrame(*this); }
};

void BM_PagingMemory(benchmark::State& state)
{
  ServerProcess& server = *g_server;
  View view;
  view.resize(1920, 1000);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) {
    state.SkipWithError("the view was never exposed");
    return;
  }
  Data data(server.passport(), server.port(), "127.0.0.1");
  bench_support::ShowRecording(view, data);
  view.SetScale(kScale);
  const int first = data.coords().first;
  view.SetCoord(first + kScale / 2);
  view.frame();

  const double calls_before = server.GetDataCalls();
  const double before = StatusBytes("VmRSS");
  bench_support::ResetPeak();
  int frames = 0;
  for (auto _ : state) {
    for (int mm = kScale / 2; mm < kDistance; mm += kScale) {
      view.SetCoord(first + mm);
      view.frame();
      ++frames;
    }
  }
  const double peak = StatusBytes("VmHWM");
  const double settled = StatusBytes("VmRSS");
  const double get_data = server.GetDataCalls() - calls_before;
  const auto cached = bench_support::CachedBlocks(data, first, first + kDistance + kScale);
  const double payload = cached.bytes;
  if (server.GetDataCalls() - calls_before != get_data)
    state.SkipWithError("measuring the block cache loaded blocks");
  const double texels = view.drawer() ? static_cast<double>(view.drawer()->cache().bytes()) : 0.0;
  const struct mallinfo2 heap = mallinfo2();

  state.counters["frames"] = frames;
  state.counters["GetData"] = get_data;
  state.counters["before_MiB"] = before / kMiB;
  state.counters["peak_MiB"] = peak / kMiB;
  state.counters["settled_MiB"] = settled / kMiB;
  // Of it: private memory, and mapped files (the program's libraries, most of all the renderer's
  // code generator) that no cache can shrink.
  state.counters["settled_anon_MiB"] = StatusBytes("RssAnon") / kMiB;
  state.counters["settled_file_MiB"] = StatusBytes("RssFile") / kMiB;
  state.counters["cached_blocks"] = cached.blocks;
  state.counters["block_payload_MiB"] = payload / kMiB;
  state.counters["tile_texels_MiB"] = texels / kMiB;
  state.counters["peak/(payload+texels)"] = peak / (payload + texels);
  // What paging added: the view's resident set before it already held the program, the OpenGL
  // driver and the first page.
  state.counters["(peak-before)/(payload+texels)"] = (peak - before) / (payload + texels);
  state.counters["heap_free_MiB"] = static_cast<double>(heap.fordblks) / kMiB;
  // What the rest of the resident set is: the X server's shared images the window is presented
  // through, and the allocator's blocks in use (both caches' bytes among them; besides them the
  // renderer's shader code, its framebuffers and the view's working textures).
  state.counters["settled_shmem_MiB"] = StatusBytes("RssShmem") / kMiB;
  state.counters["heap_in_use_MiB"] = static_cast<double>(heap.uordblks + heap.hblkhd) / kMiB;
  view.SetData(nullptr);
}
BENCHMARK(BM_PagingMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  ServerProcess server("long_20km.xml");
  g_server = &server;
  const int result =
      bench_support::RunWidgetBenchmarks(argc, argv, {.platform = bench_support::Platform::xcb});
  g_server = nullptr;
  return result;
}
