#include "data/freeing.h"

#include <utility>

namespace data {

Freeing::Freeing() : m_thread([this](std::stop_token stop) { run(stop); }) {}

Freeing::~Freeing()
{
  m_thread.request_stop();
  m_thread.join();
}

void Freeing::Free(std::shared_ptr<void> what)
{
  if (!what)
    return;
  {
    const std::lock_guard lock(m_mutex);
    m_waiting.push_back(std::move(what));
  }
  m_wake.notify_one();
}

void Freeing::run(std::stop_token stop)
{
  std::unique_lock lock(m_mutex);
  for (;;) {
    // A stop still frees what was handed before it.
    m_wake.wait(lock, stop, [this] { return !m_waiting.empty(); });
    if (m_waiting.empty())
      return;
    std::shared_ptr<void> next = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Freed outside the lock: a hand-over meanwhile does not wait for it.
    lock.unlock();
    next.reset();
    lock.lock();
  }
}

}  // namespace data
