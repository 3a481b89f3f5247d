#pragma once

// What the stall bench counts of a step besides its longest stall: the GetData calls per
// distinct block (blocks told apart by the start of the reply the server gave), the paints of
// the data view, the CPU time of the window's thread and how often it woke.

#include <sys/resource.h>
#include <time.h>

#include <mutex>
#include <set>

#include <QEvent>
#include <QObject>

#include "proto/quorvex_data_server.pb.h"

namespace bench_app {

// The distinct blocks the server answered, fed by the proxy's GetData hook (any thread).
class BlockTally
{
public:
  void Saw(const google::protobuf::Message& reply)
  {
    const auto* data = dynamic_cast<const quorvex_data_server::DataResponse*>(&reply);
    if (!data)
      return;
    std::lock_guard lock(m_mutex);
    m_starts.insert(data->start_mm());
  }
  size_t Distinct() const
  {
    std::lock_guard lock(m_mutex);
    return m_starts.size();
  }

private:
  mutable std::mutex m_mutex;
  std::set<int32_t> m_starts;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
  int paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

// CPU time of the calling thread, in ms.
inline double ThreadCpuMs()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// How often the calling thread went to sleep and woke again (its voluntary context switches).
inline long ThreadWakes()
{
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

}  // namespace bench_app
