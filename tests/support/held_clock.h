#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace test_support {

// A steady clock that stands still until the test moves it: handed to an object that measures a
// pause on it, it makes what the pause lets through exact, however long the frames and calls
// in between take on the machine. Copies share the time; one thread at a time.
class HeldClock
{
public:
  using time_point = std::chrono::steady_clock::time_point;

  // What the object is handed.
  std::function<time_point()> function() const
  {
    return [now = m_now] { return *now; };
  }
  time_point now() const { return *m_now; }
  void advance(std::chrono::steady_clock::duration by) { *m_now += by; }

private:
  // Far from the epoch, so that "since" and "until" never reach below it.
  std::shared_ptr<time_point> m_now = std::make_shared<time_point>(std::chrono::hours(24));
};

}  // namespace test_support
