/*
 * Times A-scan extraction alone: keys are gathered before the loop and one result object is reused
 * throughout.
 */
#include "common/ascan_sweep.h"

#include "data/ascan_extractor.h"

namespace bench_support {

void SweepAscanExtraction(benchmark::State& state, Data& data, int last)
{
  data::ChannelKeys keys;
  for (const auto& channel : data.channels()->items())
    if (keys.size() < size_t(state.range(0)))
      keys += channel.key();
  data::AscanExtractor::Result result;
  int coord = 2000;
  for (auto _ : state) {
    data::AscanExtractor::Extract(data, coord, keys, {}, 10, data::ProcessingParam{1, 0}, result);
    // With last = 2010 the coordinates run 2000, 2007, 2014, then 2000 again.
    coord = coord >= last ? 2000 : coord + 7;
    benchmark::DoNotOptimize(result);
  }
}

}  // namespace bench_support
