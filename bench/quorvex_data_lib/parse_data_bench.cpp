// Reply conversion cost: GetData replies of 10k, 100k and 500k samples read from their bytes and
// converted into client records as the client does (BlockReply, one reader used reply after
// reply), its two steps apart, beside the generated parser's parse of the same bytes into an
// arena (what the client did before) and that parse followed by the same conversion.

#include "quorvex_data_lib/block_reply.h"
#include "quorvex_data_lib/parse_data.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include <random>
#include <string>

namespace {

namespace qds = quorvex_data_server;

// A block shaped like the bundled server's: 16 channels, strobes of a few echoes each, some ground
// entries and acoustic segments.
std::string make_reply(int samples)
{
  std::mt19937 rng(7);
  qds::DataResponse msg;
  msg.set_start_mm(1000000);
  constexpr int kChannels = 16;
  const int per_channel = samples / kChannels;
  for (int c = 0; c < kChannels; ++c) {
    auto* ch = msg.add_ultrasound();
    ch->set_rail(1 + c / 8);
    ch->set_ch_num(1 + c % 8);
    int left = per_channel + (c < samples % kChannels ? 1 : 0);
    int offset = 0;
    while (left > 0) {
      auto* strobe = ch->add_strobes();
      strobe->set_offset(offset++ % 1000);
      const int n = std::min(left, 1 + static_cast<int>(rng() % 4));
      for (int i = 0; i < n; ++i) {
        auto* s = strobe->add_samples();
        s->set_delay(static_cast<int32_t>(rng() % 160));
        s->set_ampl(static_cast<int32_t>(rng() % 255) - 127);
      }
      left -= n;
    }
    for (int g = 0; g < 3; ++g) {
      auto* gr = ch->add_ground();
      gr->set_start(g * 300);
      gr->set_end(g * 300 + 250);
      gr->set_delay(60);
      gr->set_ampl(20);
    }
    auto* a = ch->add_acoustic();
    a->set_start(0);
    a->set_end(999);
  }
  return msg.SerializeAsString();
}

void set_counters(benchmark::State& state, int samples)
{
  // Seconds per sample, printed with an SI prefix (n: nanoseconds).
  state.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(samples) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProtobufParse(benchmark::State& state)
{
  const int samples = static_cast<int>(state.range(0));
  const std::string bytes = make_reply(samples);
  for (auto _ : state) {
    google::protobuf::Arena arena;
    auto* msg = google::protobuf::Arena::CreateMessage<qds::DataResponse>(&arena);
    benchmark::DoNotOptimize(msg->ParseFromString(bytes));
  }
  set_counters(state, samples);
}

// The client's path: the reply's bytes read and converted.
void BM_ParseAndConvert(benchmark::State& state)
{
  const int samples = static_cast<int>(state.range(0));
  const std::string bytes = make_reply(samples);
  quorvex_data_lib::BlockReply reply;
  for (auto _ : state) {
    reply.parse(bytes);
    quorvex_data_lib::Ultrasound us;
    reply.fetch_ultrasound(us, reply.start_mm());
    benchmark::DoNotOptimize(us.channels.data());
  }
  set_counters(state, samples);
}

void BM_ReadOnly(benchmark::State& state)
{
  const int samples = static_cast<int>(state.range(0));
  const std::string bytes = make_reply(samples);
  quorvex_data_lib::BlockReply reply;
  for (auto _ : state)
    benchmark::DoNotOptimize(reply.parse(bytes));
  set_counters(state, samples);
}

void BM_ConvertOnly(benchmark::State& state)
{
  const int samples = static_cast<int>(state.range(0));
  const std::string bytes = make_reply(samples);
  quorvex_data_lib::BlockReply reply;
  reply.parse(bytes);
  for (auto _ : state) {
    quorvex_data_lib::Ultrasound us;
    reply.fetch_ultrasound(us, reply.start_mm());
    benchmark::DoNotOptimize(us.channels.data());
  }
  set_counters(state, samples);
}

// The generated parser's message, converted through the same reader (fetch_ultrasound writes
// the message out and reads it back).
void BM_ProtobufParseAndConvert(benchmark::State& state)
{
  const int samples = static_cast<int>(state.range(0));
  const std::string bytes = make_reply(samples);
  for (auto _ : state) {
    google::protobuf::Arena arena;
    auto* msg = google::protobuf::Arena::CreateMessage<qds::DataResponse>(&arena);
    msg->ParseFromString(bytes);
    quorvex_data_lib::Ultrasound us;
    quorvex_data_lib::fetch_ultrasound(*msg, us, msg->start_mm());
    benchmark::DoNotOptimize(us.channels.data());
  }
  set_counters(state, samples);
}

BENCHMARK(BM_ProtobufParse)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndConvert)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadOnly)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertOnly)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProtobufParseAndConvert)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(500000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
