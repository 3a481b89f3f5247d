#pragma once

// What the stall bench counts of a step besides its longest stall: the GetData calls per
// distinct block, the paints of the data view, the CPU time of the window's thread and how often
// it woke.

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QEvent>
#include <QObject>

#include "proto/quorvex_data_server.pb.h"

namespace bench_app {

// The distinct blocks asked for, each a block of one opening of the recording: told apart by the
// handle its GetData request names and its start. A recording opened again starts with an empty
// cache (the blocks of the one before went with it), so its first view rightly asks again for
// blocks an earlier opening had: the opening steps open the recording twice before the "open"
// step opens it once more, and counted by start alone each of those openings' first views would
// look like repeats. Per opening, a figure above 1 is a repeat within one open recording: a block
// asked for again while cached or on its way, a batch sent twice, a retry that should not be, or
// a call that brought no block and was sent again. The GUI thread's.
class BlockTally
{
public:
  // Takes in the requests not seen yet of `requests` (the proxy's GetData requests since the
  // start, in order) and returns the distinct blocks so far.
  size_t Distinct(const std::vector<std::string>& requests)
  {
    for (; m_seen < requests.size(); ++m_seen) {
      quorvex_data_server::DataRequest request;
      if (request.ParseFromString(requests[m_seen])) {
        m_blocks.emplace(request.handle().id(), request.start_mm());
        m_starts.insert(request.start_mm());
      }
    }
    return m_blocks.size();
  }
  // The distinct starts asked for over all openings, as of the last Distinct.
  size_t Starts() const { return m_starts.size(); }

private:
  size_t m_seen = 0;
  std::set<std::pair<uint32_t, int32_t>> m_blocks;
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
