/*
 * Sorts the kept times in place and needs at least one.
 */
#include "common/move_times.h"

#include <algorithm>
#include <numeric>

namespace bench_support {

void MoveTimes::Report(benchmark::State& state)
{
  std::sort(m_us.begin(), m_us.end());
  state.counters["mean_us"] = std::accumulate(m_us.begin(), m_us.end(), 0.0) / m_us.size();
  // With 1000 times this is index 990, the 991st smallest.
  state.counters["p99_us"] = m_us[m_us.size() * 99 / 100];
}

}  // namespace bench_support
