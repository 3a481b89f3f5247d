#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace test_support {

// A steady clock that stands still until the test moves it: handed to an object that measures a
// pause on it, it makes what the pause lets through exact, however long the frames and calls
// in between take on the machine. Copies share the time, which one thread may move while others
// read it.
class HeldClock
{
public:
  using time_point = std::chrono::steady_clock::time_point;

  // What the object is handed.
  std::function<time_point()> function() const
  {
    return [now = m_now] { return time_point(time_point::duration(now->load())); };
  }
  time_point now() const { return time_point(time_point::duration(m_now->load())); }
  void advance(std::chrono::steady_clock::duration by) { *m_now += by.count(); }

private:
  // Ticks since the epoch, far from it, so that "since" and "until" never reach below it.
  std::shared_ptr<std::atomic<time_point::rep>> m_now =
      std::make_shared<std::atomic<time_point::rep>>(
          std::chrono::duration_cast<time_point::duration>(std::chrono::hours(24)).count());
};

}  // namespace test_support
