// Cold block loads from the bundled data server over loopback: blocks per second, latency
// percentiles of single loads, and the time to fill a view of consecutive blocks. The recordings
// are the dense twins of the samples (see common/bench_passport.h).

#include "quorvex_data_lib/quorvex_data.h"

#include "common/bench_passport.h"
#include "data_server/test_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace {

using quorvex_data_lib::DataBlock;
using quorvex_data_lib::QuorvexData;

struct Fixture
{
  data_server::TestServer server;
};

Fixture& fixture()
{
  static Fixture f;
  return f;
}

// Each load asks for a block not asked for before, so neither side has it at hand.
void BM_ColdBlockLoad(benchmark::State& state)
{
  auto& f = fixture();
  QuorvexData client(bench_support::BenchPassport(f.server, "long_20km.xml"), f.server.host(),
                     f.server.port());
  int start = 0;
  std::vector<double> latencies_us;
  size_t samples = 0;
  for (auto _ : state) {
    DataBlock block;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = client.get_block(start, start + 1000, block, nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    if (!ok) {
      state.SkipWithError("block load failed");
      break;
    }
    latencies_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    for (const auto& ch : block.ultrasound.channels)
      samples += ch.samples.size();
    start = (start + 1000) % 20000000;
  }
  if (latencies_us.empty())
    return;
  std::sort(latencies_us.begin(), latencies_us.end());
  auto pct = [&](double p) {
    return latencies_us[static_cast<size_t>(p * (latencies_us.size() - 1))];
  };
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  state.counters["samples_per_block"] =
      static_cast<double>(samples) / static_cast<double>(latencies_us.size());
  state.counters["blocks_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The round trip without payload: GetData asking for no part, so only the block start comes back.
void BM_EmptyRoundTrip(benchmark::State& state)
{
  auto& f = fixture();
  QuorvexData client(bench_support::BenchPassport(f.server, "long_20km.xml"), f.server.host(),
                     f.server.port());
  int start = 0;
  for (auto _ : state) {
    int block_start = -1;
    client.get_block(start, start + 1000, nullptr, nullptr, nullptr, &block_start, nullptr);
    benchmark::DoNotOptimize(block_start);
    start = (start + 1000) % 20000000;
  }
}

// A view of `range(0)` mm drawn from blocks of the passport's length, loaded one after the other.
void load_view(benchmark::State& state, const char* passport, int block_length)
{
  auto& f = fixture();
  QuorvexData client(bench_support::BenchPassport(f.server, passport), f.server.host(),
                     f.server.port());
  const int view_mm = static_cast<int>(state.range(0));
  int origin = 0;
  for (auto _ : state) {
    for (int s = origin; s < origin + view_mm; s += block_length) {
      DataBlock block;
      if (!client.get_block(s, s + block_length, block, nullptr)) {
        state.SkipWithError("block load failed");
        return;
      }
    }
    origin += view_mm;  // a fresh stretch every time
  }
  state.counters["blocks"] = view_mm / block_length;
}

void BM_View_Block1000(benchmark::State& state)
{
  load_view(state, "long_20km.xml", 1000);
}
void BM_View_Block3000(benchmark::State& state)
{
  load_view(state, "block3000.xml", 3000);
}

// 1000 cold blocks: one request at a time (argument 1, the block form of get_block) or a batch
// with that many requests in flight (get_blocks).
//
// Against older trees: the default recording is the dense twin, about ten times the samples of
// the sparse sample, and costs 3-5 times as long; with QUORVEX_BENCH_SAMPLES=sparse the same
// blocks as an older tree's are loaded, and then every argument takes as long as it did there
// (interleaved on two cores). The server runs in this process and shares the cores with the
// client: on two cores 16 requests in flight are no faster than 8, as the server's, gRPC's and
// the client's threads take turns; a figure for 16 that differs from 8 across runs says more
// about the cores at hand than about the client.
void BM_Cold1000Blocks(benchmark::State& state)
{
  auto& f = fixture();
  QuorvexData client(bench_support::BenchPassport(f.server, "long_20km.xml"), f.server.host(),
                     f.server.port());
  const int in_flight = static_cast<int>(state.range(0));
  int origin = 0;
  for (auto _ : state) {
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < 1000; ++i)
      ranges.emplace_back(origin + i * 1000, origin + (i + 1) * 1000);
    origin = (origin + 1000000) % 19000000;  // a fresh stretch every time
    std::vector<DataBlock> blocks;
    if (in_flight == 1) {
      blocks.resize(ranges.size());
      for (size_t i = 0; i < ranges.size(); ++i)
        if (!client.get_block(ranges[i].first, ranges[i].second, blocks[i], nullptr)) {
          state.SkipWithError("block load failed");
          return;
        }
    } else {
      const auto outcomes = client.get_blocks(ranges, blocks, in_flight, true);
      for (const auto outcome : outcomes)
        if (outcome != QuorvexData::BlockOutcome::loaded) {
          state.SkipWithError("block load failed");
          return;
        }
    }
    benchmark::DoNotOptimize(blocks.data());
  }
  state.counters["blocks_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Cold1000Blocks)
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EmptyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ColdBlockLoad)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Eight clients at once, each with its own connection: the server's throughput for replies built
// side by side (real time per iteration is the time per block of all eight together).
BENCHMARK(BM_ColdBlockLoad)
    ->Iterations(500)
    ->Threads(8)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_View_Block1000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_View_Block3000)
    ->Arg(600000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
