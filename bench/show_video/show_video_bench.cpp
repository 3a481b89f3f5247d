// The video window following the cursor: a recording of four cameras served in-process, 1, 2 or
// 4 channels ticked, the cursor sweeping 2 km in steps of 5 or 50 mm, with or without a paint of
// the window after every move. Reported: moves per second, the frame cache's hit ratio (lookups
// answered without the server), server requests per move, frame bytes held at the end and the
// process's RSS.
//   QT_QPA_PLATFORM=offscreen ./show_video_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QCoreApplication>
#include <QTest>
#include <fmt/format.h>
#include <unistd.h>

#include "data/data.h"
#include "data_server/test_control.h"
#include "data_server/test_server.h"
#include "common/widget_bench_main.h"
#include "show_video/frame_cache.h"
#include "show_video/show_channels_widget.h"
#include "show_video/show_video_dlg.h"

namespace {

constexpr int kSweepMm = 2'000'000;

// The passport of a recording of four cameras, 2.1 km long.
void WriteVideoPassport(const std::filesystem::path& dir)
{
  std::ofstream(dir / "video.xml") << R"(<passport name="Video" scheme="UDS-2R" seed="77">
  <range start_mm="0" end_mm="2100000" block_length="1000"/>
  <video><channel name="a"/><channel name="b"/><channel name="c"/><channel name="d"/></video>
</passport>)";
}

double RssMiB()
{
  long pages = 0, resident = 0;
  if (std::ifstream statm("/proc/self/statm"); statm >> pages >> resident)
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
  return 0;
}

void BM_VideoSweep(benchmark::State& state)
{
  static data_server::TestServer server(WriteVideoPassport);
  const int channels = int(state.range(0));
  const int step = int(state.range(1));
  const bool paint = state.range(2) != 0;
  auto data = std::make_unique<Data>(server.passport("video.xml"), server.port(), server.host());
  show_video::ShowVideoDlg window(nullptr, {});
  QStringList ticked;
  for (int c = 0; c < channels; ++c)
    ticked << QString::number(c);
  window.restoreCheckedChannels(ticked);
  window.SetData(data.get());
  window.resize(900, 600);
  window.show();
  QCoreApplication::processEvents();
  auto& control = server.control();
  const int64_t requests_before = control.Calls("GetVideoFrames");
  int64_t moves = 0;
  int coord = 1;
  for (auto _ : state) {
    window.SetCoord(coord);
    if (paint)
      QCoreApplication::processEvents();
    coord += step;
    if (coord >= kSweepMm)
      coord = 1;
    ++moves;
  }
  const int64_t requests = control.Calls("GetVideoFrames") - requests_before;
  int64_t lookups = moves * channels;
  for (auto* tile : window.channelsVideo()->tiles())
    lookups += 2 * tile->strip_builds();
  state.counters["moves_per_s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
  state.counters["hit_ratio"] = lookups ? 1.0 - double(requests) / double(lookups) : 0.0;
  state.counters["requests_per_move"] = double(requests) / double(moves);
  state.counters["bytes_held_MiB"] =
      window.cache() ? double(window.cache()->ByteCount()) / 1048576.0 : 0.0;
  state.counters["rss_MiB"] = RssMiB();
  window.SetData(nullptr);
}

// 2 km: 40,000 moves at 50 mm, 400,000 at 5 mm. paint:1 also paints the window after every
// move (the tiles scale their picture to the tile); paint:0 measures the cache, decoding and
// cropping alone, as when many cursor moves fall between two repaints.
BENCHMARK(BM_VideoSweep)
    ->ArgNames({"channels", "step_mm", "paint"})
    ->Args({1, 50, 1})
    ->Args({2, 50, 1})
    ->Args({4, 50, 1})
    ->Args({1, 50, 0})
    ->Args({2, 50, 0})
    ->Args({4, 50, 0})
    ->Iterations(40'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoSweep)
    ->ArgNames({"channels", "step_mm", "paint"})
    ->Args({1, 5, 0})
    ->Args({2, 5, 0})
    ->Args({4, 5, 0})
    ->Iterations(400'000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
  return bench_support::RunWidgetBenchmarks(argc, argv, {});
}
