#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data/time_stat_holder.h"

// Whether the program's timing sites measure. Off in every build but one configured with
// -DQUORVEX_TIMING=ON, which prints each site's statistics on the standard output.
#ifdef QUORVEX_TIMING
inline constexpr bool kTimingSites = true;
#else
inline constexpr bool kTimingSites = false;
#endif

// A scoped stopwatch with named checkpoints. Every template instance (class of the measured code,
// line of the declaration) is one site with its own TimeStatHolder, created on the first run that
// ends switched on. A switched-off logger measures and prints nothing. A site of the program:
//
//   TimeLogger<Data, __LINE__> timer(kTimingSites, "Data::get_block", 5000);
//   ...
//   timer.checkpoint(__LINE__, "stage");
template <class Owner, int Line>
class TimeLogger
{
public:
  TimeLogger(bool enabled, std::string name, int64_t period_ms)
      : m_enabled(enabled), m_start(TimeStatHolder::Clock::now()), m_last(m_start),
        m_name(std::move(name)), m_period_ms(period_ms)
  {}

  ~TimeLogger()
  {
    if (!m_enabled)
      return;
    close(std::numeric_limits<int32_t>::max(), "Close");
    static TimeStatHolder holder(m_name, m_period_ms, m_last);
    holder.save(m_start, m_last, m_intervals);
  }

  TimeLogger(const TimeLogger&) = delete;
  TimeLogger& operator=(const TimeLogger&) = delete;

  // Closes the stage that ends at source line `line`.
  void checkpoint(int32_t line, const std::string& name)
  {
    if (m_enabled)
      close(line, name);
  }

private:
  void close(int32_t line, const std::string& name)
  {
    const auto now = TimeStatHolder::Clock::now();
    const int64_t us =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_last).count() / 1000;
    m_intervals.push_back(TimeStatHolder::Interval{line, name, us});
    m_last = now;
  }

  bool m_enabled;
  TimeStatHolder::Clock::time_point m_start;
  TimeStatHolder::Clock::time_point m_last;
  std::string m_name;
  std::vector<TimeStatHolder::Interval> m_intervals;
  int64_t m_period_ms;
};
