// How long the server takes to build one block, and how big the block is.
#include <benchmark/benchmark.h>

#include "data_server/block_generator.h"
#include "data_server/passport.h"
#include "data_server/recording.h"
#include "data_server/test_server.h"
#include "data_server/video_frames.h"

namespace {

using data_server::BlockRequest;

// Loaded on the first call and kept. The benchmarks call it ahead of their timed loops, so reading
// the passport is not measured.
const data_server::Recording& Standard()
{
  static const data_server::Recording rec(
      data_server::LoadPassport(data_server::SourceCatalogDir() / "standard.xml"));
  return rec;
}

const data_server::Recording& Long20km()
{
  static const data_server::Recording rec(
      data_server::LoadPassport(data_server::SourceCatalogDir() / "long_20km.xml"));
  return rec;
}

// Describes the one block it is given, the last of a run in the callers here, so the counters are
// no average over the blocks generated.
void CountSamples(const quorvex_data_server::DataResponse& block, benchmark::State& state)
{
  int64_t samples = 0;
  for (const auto& u : block.ultrasound())
    for (const auto& s : u.strobes())
      samples += s.samples_size();
  state.counters["samples"] = double(samples);
  state.counters["bytes"] = double(block.ByteSizeLong());
}

// Reuses one message for the whole run: Clear keeps memory protobuf has already allocated, so this
// measures generation with little allocation, unlike the benchmarks below that make a message per
// call.
void BM_GenerateBlock(benchmark::State& state)
{
  const auto& rec = Standard();
  const int32_t length = int32_t(state.range(0));
  int32_t start = 0;
  quorvex_data_server::DataResponse block;
  for (auto _ : state) {
    block.Clear();
    data_server::GenerateBlock(rec, BlockRequest{start, start + length, true, true, true}, block);
    benchmark::DoNotOptimize(block);
    // Jumps 37 blocks ahead, wraps, then rounds down to a whole block. With length 3000, 1887000 +
    // 111000 = 1998000 wraps to 98000, and the division and multiplication bring it to 96000.
    start = (start + 37 * length) % 1'900'000 / length * length;
  }
  CountSamples(block, state);
}
BENCHMARK(BM_GenerateBlock)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_GenerateAndSerialize(benchmark::State& state)
{
  const auto& rec = Standard();
  int32_t start = 0;
  std::string bytes;
  for (auto _ : state) {
    quorvex_data_server::DataResponse block;
    data_server::GenerateBlock(rec, BlockRequest{start, start + 1000, true, true, true}, block);
    block.SerializeToString(&bytes);
    benchmark::DoNotOptimize(bytes);
    // 37 shares no factor with 1900, so all 1900 block starts come up before one repeats.
    start = (start + 37'000) % 1'900'000;
  }
}
BENCHMARK(BM_GenerateAndSerialize)->Unit(benchmark::kMicrosecond);

// One GetData reply of the 20 km recording: a fresh message per call, on the heap (arg 0) or on a
// protobuf arena as the service builds it (arg 1), serialized as gRPC sends it. Both give the same
// bytes.
void BM_ReplyHeapOrArena(benchmark::State& state)
{
  const auto& rec = Long20km();
  const bool arena = state.range(0) != 0;
  {
    // Checks once, before timing, that both ways give equal bytes; the inner scope frees these
    // messages before the loop starts.
    const BlockRequest request{5'000'000, 5'001'000, true, true, true};
    quorvex_data_server::DataResponse on_heap;
    google::protobuf::Arena pool;
    auto* on_arena =
        google::protobuf::Arena::CreateMessage<quorvex_data_server::DataResponse>(&pool);
    data_server::GenerateBlock(rec, request, on_heap);
    data_server::GenerateBlock(rec, request, *on_arena);
    if (on_heap.SerializeAsString() != on_arena->SerializeAsString()) {
      state.SkipWithError("the arena reply differs from the heap reply");
      return;
    }
  }
  int32_t start = 0;
  std::string bytes;
  quorvex_data_server::DataResponse last;
  for (auto _ : state) {
    // Made in both variants, so an unused arena's small cost is in the heap figure as well. It
    // owns the message created on it and frees it at the end of the iteration.
    google::protobuf::Arena pool;
    auto* block =
        arena ? google::protobuf::Arena::CreateMessage<quorvex_data_server::DataResponse>(&pool)
              : new quorvex_data_server::DataResponse;
    data_server::GenerateBlock(rec, BlockRequest{start, start + 1000, true, true, true}, *block);
    block->SerializeToString(&bytes);
    benchmark::DoNotOptimize(bytes);
    // Only the heap message is deleted by hand; deleting one that belongs to the arena would be an
    // error.
    if (!arena)
      delete block;
    start = (start + 37'000) % 19'900'000;
  }
  // The loop's messages are gone by now, so the last one is rebuilt from its bytes for the
  // counters, outside the timing.
  last.ParseFromString(bytes);
  CountSamples(last, state);
}
BENCHMARK(BM_ReplyHeapOrArena)->ArgName("arena")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderFrame(benchmark::State& state)
{
  const auto& rec = Standard();
  int32_t mm = 0;
  for (auto _ : state) {
    const auto frame = rec.FrameAt(mm);
    benchmark::DoNotOptimize(data_server::RenderFrame(rec, 0, *frame));
    // Moves 613 mm a frame and wraps, so successive frames come from different places; looking the
    // frame up is timed along with drawing it.
    mm = (mm + 613) % 1'900'000;
  }
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
