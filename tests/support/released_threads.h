#pragma once

#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

// The threads of a test that wait on calls the test holds back (held calls, a frozen proxy, a
// clock that stands still). However the test ends, by a failed ASSERT or a check that gave up,
// the calls are let go first (`release`: let the held calls go, move the clocks past their
// deadlines, thaw) and the threads joined after: a fault then fails its case with a message
// instead of hanging it, or of ending the binary with a thread left to join.
class ReleasedThreads
{
public:
  explicit ReleasedThreads(std::function<void()> release) : m_release(std::move(release)) {}
  ~ReleasedThreads() { release_and_join(); }
  ReleasedThreads(const ReleasedThreads&) = delete;
  ReleasedThreads& operator=(const ReleasedThreads&) = delete;

  template <class F>
  void start(F&& body)
  {
    m_threads.emplace_back(std::forward<F>(body));
  }

  // Joins every thread without letting anything go: for a test whose threads end by what it did.
  void join()
  {
    for (std::thread& thread : m_threads)
      if (thread.joinable())
        thread.join();
  }

  // Lets everything go, then joins.
  void release_and_join()
  {
    if (m_release)
      m_release();
    join();
  }

private:
  std::function<void()> m_release;
  std::vector<std::thread> m_threads;
};

}  // namespace test_support
