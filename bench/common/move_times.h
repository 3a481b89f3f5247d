#pragma once

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench_support {

// Wall times of single moves (a cursor move and all it sets off) in microseconds, reported as
// their mean and 99th percentile.
class MoveTimes
{
public:
  void Clear() { m_us.clear(); }

  // Runs `move` and keeps its time.
  template <typename Move>
  void Time(Move&& move)
  {
    const auto start = std::chrono::steady_clock::now();
    move();
    m_us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }

  // Sets the counters mean_us and p99_us of `state` from the times kept.
  void Report(benchmark::State& state);

private:
  std::vector<double> m_us;
};

}  // namespace bench_support
