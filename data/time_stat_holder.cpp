/*
 * Gathers the durations of one timed site, by stage and for whole runs, and prints them as a table
 * once a period has passed. save sorts the intervals into their stages, adds the run's total and
 * calls report when due, then clears the numbers so that the next table covers later runs alone.
 */
#include "data/time_stat_holder.h"

#include <algorithm>
#include <iostream>

#include <fmt/format.h>

void TimeStatHolder::Stat::add(int64_t sample)
{
  // After reset min is 0, so the first sample has to replace it whatever its size.
  if (count == 0 || sample < min)
    min = sample;
  if (sample > max)
    max = sample;
  sum += sample;
  ++count;
}

void TimeStatHolder::Stat::reset()
{
  min = sum = max = 0;
  count = 0;
}

TimeStatHolder::TimeStatHolder(std::string name, int64_t period_ms, Clock::time_point last_report)
    : m_name(std::move(name)), m_period_ms(period_ms), m_last_report(last_report)
{}

void TimeStatHolder::save(Clock::time_point start, Clock::time_point end,
                          const std::vector<Interval>& intervals)
{
  save(start, end, intervals, std::cout);
}

void TimeStatHolder::save(Clock::time_point start, Clock::time_point end,
                          const std::vector<Interval>& intervals, std::ostream& out)
{
  for (const auto& interval : intervals) {
    auto it = std::lower_bound(m_stages.begin(), m_stages.end(), interval.line,
                               [](const auto& stage, int32_t line) { return stage.first < line; });
    if (it == m_stages.end() || it->first != interval.line)
      it = m_stages.insert(it, {interval.line, Stat{interval.name, 0, 0, 0, 0}});
    it->second.add(interval.microseconds);
  }
  m_full.add(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() / 1000);

  if (end <= m_last_report + std::chrono::milliseconds(m_period_ms))
    return;
  report(out);
  // Stages keep their place and name; one not reached in the next period stays at count 0, and
  // report skips it because the average divides by the count.
  for (auto& stage : m_stages)
    stage.second.reset();
  m_full.reset();
  m_last_report = end;
}

void TimeStatHolder::report(std::ostream& out) const
{
  auto line = [&out](const Stat& stat) {
    out << fmt::format("\t{:>15} {:>4} calls: {:>6} mks min, {:>6} mks avg, {:>6} mks max",
                       stat.name, stat.count, stat.min, stat.sum / stat.count, stat.max)
        << std::endl;
  };
  out << m_name << std::endl;
  for (const auto& stage : m_stages)
    if (stage.second.count != 0)
      line(stage.second);
  out << std::string(78, '-') << std::endl;
  if (m_full.count != 0)
    line(m_full);
  out << std::endl;
}
