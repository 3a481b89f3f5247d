// Throughput of the recording model on blocks of the standard sample recording, served by the
// bundled data server in-process and cached before measuring.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/ascan_sweep.h"
#include "common/wide_recording.h"
#include "data/data.h"
#include "data/enum_magnetic_data.h"
#include "data/enum_ultrasound_data.h"
#include "data/process_multimagnetic.h"
#include "data_server/test_server.h"

namespace {

// Resident set size of this process in bytes (Linux).
int64_t ResidentBytes()
{
  // statm counts in pages, total size first and resident size second; if it cannot be read both
  // stay 0 and so does the result.
  std::ifstream statm("/proc/self/statm");
  int64_t pages_total = 0;
  int64_t pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return pages_resident * 4096;
}

struct Recording
{
  // Declared before `data`, whose initializer needs the running server's passport, port and host;
  // destruction runs in reverse, so `data` goes while the server is still up.
  data_server::TestServer server;
  std::unique_ptr<Data> data;

  Recording()
      : data(std::make_unique<Data>(server.passport("standard.xml"), server.port(), server.host()))
  {}

  // Built on the first call and shared by the benchmarks that call it, so they work on one Data
  // object and its cache.
  static Recording& Get()
  {
    static Recording recording;
    return recording;
  }

  void Preload(int blocks)
  {
    // The end coordinate is inclusive, hence the -1: with blocks of 1000 mm, 100 blocks span 0 to
    // 99999. The callback does nothing, as the walk is made only to load the blocks.
    data->EnumBlocks(0, blocks * data->get_block_len() - 1, [](const auto&) { return true; });
  }
};

// Times the walk over cached blocks in one processing mode. `samples` adds up what the walker
// hands out over all iterations, while the input size comes from a single untimed walk with
// default parameters after the loop.
void BM_UltrasoundEnumeration(benchmark::State& state)
{
  Recording& rec = Recording::Get();
  const int blocks = static_cast<int>(state.range(1));
  rec.Preload(blocks);
  const data::ProcessingParam param{static_cast<int>(state.range(0)), 20};
  int64_t samples = 0;
  for (auto _ : state) {
    data::EnumUltrasoundData walker(*rec.data, param);
    walker.SetCoords(0, blocks * rec.data->get_block_len() - 1, {});
    walker.EnumData([&](const auto&, const auto&, const auto& s, const auto&) {
      samples += int64_t(s.size());
    });
  }
  // Input samples per second: count them once without processing.
  int64_t input = 0;
  data::EnumUltrasoundData raw(*rec.data, {});
  raw.SetCoords(0, blocks * rec.data->get_block_len() - 1, {});
  raw.EnumData(
      [&](const auto&, const auto&, const auto& s, const auto&) { input += int64_t(s.size()); });
  state.SetItemsProcessed(input * state.iterations());
  // Share of the input that survives processing: 1000 input samples, 10 iterations and 2500
  // samples handed out give 0.25. The max keeps an empty recording from dividing by zero.
  state.counters["kept"] =
      double(samples) / double(std::max<int64_t>(1, input * state.iterations()));
}
BENCHMARK(BM_UltrasoundEnumeration)
    ->ArgNames({"mode", "blocks"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {100}})
    ->Unit(benchmark::kMillisecond);

void BM_MultimagneticFilter(benchmark::State& state)
{
  Recording& rec = Recording::Get();
  // With blocks of 1000 mm this loads blocks 0 to 101, while the walk below covers 1000 to 100999,
  // blocks 1 to 100, so a cached block lies on either side of the measured range.
  rec.Preload(102);
  int64_t samples = 0;
  for (auto _ : state) {
    data::EnumMagneticData walker(*rec.data);
    walker.SetCoord(1000, 100 * rec.data->get_block_len() + 999, {});
    // Starts again on each pass, so after the loop it holds the count of one pass, which is then
    // multiplied by the iterations.
    samples = 0;
    walker.EnumData(state.range(0) != 0, true,
                    [&](int32_t, int32_t, data::EnumMagneticData::Span span) {
                      for (const auto& c : span)
                        samples += int64_t(c.data.size());
                    });
  }
  state.SetItemsProcessed(samples * state.iterations());
}
BENCHMARK(BM_MultimagneticFilter)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The recording is static, so the runs for 4, 16 and 40 channels share one copy, and building it
// is over before the sweep starts.
void BM_AscanExtraction(benchmark::State& state)
{
  // A synthetic recording of 40 ultrasound channels at the density of the standard sample
  // (about 1400 samples per channel and block: 70 coordinates of 20-sample A-scans), all cached.
  static const std::unique_ptr<Data> wide = bench_support::WideUltrasoundRecording(40, 99999);
  bench_support::SweepAscanExtraction(state, *wide, 80000);
}
BENCHMARK(BM_AscanExtraction)
    ->ArgName("channels")
    ->Arg(4)
    ->Arg(16)
    ->Arg(40)
    ->Unit(benchmark::kMicrosecond);

// Sets the growth of the resident set beside the bytes the blocks account for. The server lives in
// this process, so memory it takes while answering is part of the growth too.
void BM_FullCacheResidentMemory(benchmark::State& state)
{
  for (auto _ : state) {
    data_server::TestServer server;
    // Read after the server has started and before Data exists, which keeps the server's start-up
    // memory out of the difference.
    const int64_t before = ResidentBytes();
    Data data(server.passport("standard.xml"), server.port(), server.host());
    int64_t payload = 0;
    data.EnumBlocks(0, 1000 * data.get_block_len() - 1,
                    [&](const quorvex_data_lib::DataBlock& block) {
                      // The block's own size covers its fixed members; the loops add what its
                      // vectors and strings hold on the heap, by capacity rather than size, since
                      // reserved room takes memory as well.
                      payload += int64_t(sizeof(block));
                      for (const auto& c : block.ultrasound.channels)
                        payload += int64_t(sizeof(c) + c.samples.capacity() * sizeof(c.samples[0]) +
                                           c.ground.capacity() * sizeof(c.ground[0]) +
                                           c.acoustic.capacity() * sizeof(c.acoustic[0]));
                      for (const auto& c : block.multimagnetic.channels)
                        payload += int64_t(sizeof(c) + c.data.capacity() * sizeof(int32_t));
                      for (const auto& item : block.hws.items)
                        payload += int64_t(sizeof(item) + item.name.capacity());
                      return true;
                    });
    // Read while `data` is still alive, so its cache is counted.
    const int64_t after = ResidentBytes();
    state.counters["rss_MiB"] = double(after - before) / (1024.0 * 1024.0);
    state.counters["payload_MiB"] = double(payload) / (1024.0 * 1024.0);
  }
}
// One iteration, because a second could reuse memory the allocator kept from the first and show
// less growth.
BENCHMARK(BM_FullCacheResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
