#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace data {

// Frees what it is handed on a thread of its own, in the order handed, so that letting go of a
// large structure (a recording's cached blocks) costs the handing thread nothing. When this goes
// it frees what is still waiting and joins its thread. Hand from one thread.
class Freeing
{
public:
  Freeing();
  ~Freeing();
  Freeing(const Freeing&) = delete;
  Freeing& operator=(const Freeing&) = delete;

  // Takes `what` over; its last reference is let go on the freeing thread. Null is ignored.
  void Free(std::shared_ptr<void> what);

private:
  void run(std::stop_token stop);

  std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::deque<std::shared_ptr<void>> m_waiting;
  // Last: it starts once the rest is made, and is joined before the rest goes.
  std::jthread m_thread;
};

}  // namespace data
