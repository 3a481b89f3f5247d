#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/vector.hpp>

// Per-site timing statistics: minimum, average and maximum microseconds of every stage and of the
// whole run, printed on the standard output once per period and then reset. GUI thread only.
class TimeStatHolder
{
public:
  using Clock = std::chrono::steady_clock;

  // One measured stage of one run.
  struct Interval
  {
    int32_t line = 0;  // source line of the checkpoint; 2147483647 for the closing stage
    std::string name;
    int64_t microseconds = 0;
  };

  // Accumulated statistics of one stage or of whole runs ("Full").
  struct Stat
  {
    std::string name;
    int64_t min = 0;
    int64_t sum = 0;
    int64_t max = 0;
    int32_t count = 0;

    void add(int64_t sample);
    void reset();
  };

  // `last_report` is when the first run ended (no report before a whole period after it).
  TimeStatHolder(std::string name, int64_t period_ms, Clock::time_point last_report);

  // Adds one run; when `end` is later than the last report plus the period, prints the report on
  // the standard output (or `out` when given) and resets the counts.
  void save(Clock::time_point start, Clock::time_point end, const std::vector<Interval>& intervals);
  void save(Clock::time_point start, Clock::time_point end, const std::vector<Interval>& intervals,
            std::ostream& out);

private:
  void report(std::ostream& out) const;

  std::string m_name;
  int64_t m_period_ms = 0;
  Clock::time_point m_last_report;
  boost::container::vector<std::pair<int32_t, Stat>> m_stages;  // sorted by line
  Stat m_full{"Full", 0, 0, 0, 0};
};
