// Script call costs on the interactive paths: the depth read-out on every cursor move and the
// selection description on every selection repaint.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "scripts/get_depth_ruler_script.h"
#include "scripts/get_depth_script.h"
#include "scripts/get_selection_desc.h"

namespace {

std::filesystem::path default_scripts()
{
  const char* root = std::getenv("QUORVEX_SOURCE_DIR");
  return std::filesystem::path(root ? root : QUORVEX_SOURCE_ROOT) / "resources" / "scripts";
}

double peak_rss_mib()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss counts KiB, so 51200 becomes 50.0. The peak never falls while the process
  // lives, so a run also carries the peak of the benchmarks before it.
  return usage.ru_maxrss / 1024.0;
}

void BM_DepthPerCursorMove(benchmark::State& state)
{
  scripts::GetDepth script;
  script.Load(default_scripts() / "GetDepth.lua");
  data::Channel ch;
  ch.alpha = 58;
  ch.gamma = 34;
  int delay = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(script.Call(ch, delay));
    // The delay cycles through 0 to 159, so no two calls in a row get the same arguments.
    delay = (delay + 1) % 160;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DepthPerCursorMove);

void BM_DepthRulerTicks(benchmark::State& state)
{
  scripts::GetDepthTicks script;
  script.Load(default_scripts() / "GetDepthTicks.lua");
  data::Channel ch;
  for (auto _ : state)
    benchmark::DoNotOptimize(script.GetTicks(ch, 0, 100, 600));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DepthRulerTicks);

// One whole selection: load the script, feed 4 channels of range(0) signals in blocks of 1000
// samples, describe. Peak RSS is the process's high-water mark after the run.
void BM_SelectionDescription(benchmark::State& state)
{
  const int total = static_cast<int>(state.range(0));
  std::vector<data::Channel> channels(4);
  for (int i = 0; i < 4; ++i) {
    channels[i].rail = 1;
    channels[i].num = i;
    channels[i].name = "N" + std::to_string(i);
    channels[i].display_name = "1:" + channels[i].name;
    channels[i].alpha = i % 2 ? 70 : 0;
  }
  std::vector<quorvex_data_lib::Ultrasound::Sample> block(1000);
  for (auto _ : state) {
    // Built anew in each iteration, so loading the script is timed too, unlike in the depth
    // benchmarks. Text reaching the callback marks the run as failed.
    scripts::GetSelDesc sel(
        [&state](const std::string& text) { state.SkipWithError(text.c_str()); });
    sel.Load(default_scripts() / "GetSelectionDescription.lua");
    sel.SetFilter(0, total, 200, 0);
    for (int done = 0; done < total;) {
      const int n = std::min<int>(1000, total - done);
      block.resize(n);
      // Coordinates run on across blocks without a gap. The second value cycles through 0 to 199,
      // the third through 1 to 255: index 255 gives 55 and 1.
      for (int i = 0; i < n; ++i)
        block[i] = {done + i, static_cast<int16_t>((done + i) % 200),
                    static_cast<int16_t>(1 + (done + i) % 255)};
      // Channels take turns by block: the one at 5000 goes to channel 1. With 1000 signals only
      // channel 0 gets data.
      sel.SetData(channels[(done / 1000) % 4], 0, 0, block, {});
      done += n;
    }
    benchmark::DoNotOptimize(sel.GetDesc());
  }
  state.SetItemsProcessed(state.iterations() * total);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
// Sizes 1000, 10000, 100000 and 1000000 run in rising order; a large one first would hide the peak
// memory of the smaller ones.
BENCHMARK(BM_SelectionDescription)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
