/*
 * A call entering OnCall is counted, waits while its method is held, then picks up a pending
 * failure and the latency, and sleeps. One mutex guards all the state; the other methods read or
 * change it, and those that release held calls also notify m_let_go so that the waiters check
 * again. As failures and latency are read after the hold, a test can set them while the call is
 * waiting.
 */
#include "data_server/test_control.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace data_server {

int64_t TestControl::Calls(const std::string& method) const
{
  std::lock_guard lock(m_mutex);
  for (const auto& [name, count] : m_calls)
    if (name == method)
      return count;
  return 0;
}

void TestControl::ResetCounters()
{
  std::lock_guard lock(m_mutex);
  m_calls.clear();
  m_data_requests.clear();
}

void TestControl::FailNext(const std::string& method, int count, grpc::StatusCode code,
                           std::string message)
{
  std::lock_guard lock(m_mutex);
  // A new order replaces the method's old one, so at most one is pending per method; a count of 0
  // just cancels it.
  m_failures.erase(std::remove_if(m_failures.begin(), m_failures.end(),
                                  [&](const PendingFailure& f) { return f.method == method; }),
                   m_failures.end());
  if (count > 0)
    m_failures.push_back({method, count, {code, std::move(message)}});
}

void TestControl::SetLatency(std::chrono::milliseconds latency)
{
  std::lock_guard lock(m_mutex);
  m_latency = latency;
}

void TestControl::HoldCalls(bool hold, std::string method)
{
  {
    std::lock_guard lock(m_mutex);
    if (hold) {
      m_held_method = std::move(method);
    } else {
      m_held_method.reset();
      m_turns = 0;
    }
  }
  m_let_go.notify_all();
}

bool TestControl::LetOneGo()
{
  {
    std::lock_guard lock(m_mutex);
    // Turns given but not yet taken count too: with two calls held, two quick requests succeed and
    // a third fails even if no thread has woken.
    if (m_turns >= m_held_calls)
      return false;
    ++m_turns;
  }
  m_let_go.notify_all();
  return true;
}

int TestControl::HeldCalls() const
{
  std::lock_guard lock(m_mutex);
  return m_held_calls;
}

void TestControl::DropAllHandles()
{
  std::lock_guard lock(m_mutex);
  m_drop_requested = true;
}

std::vector<SeenDataRequest> TestControl::DataRequests() const
{
  std::lock_guard lock(m_mutex);
  return m_data_requests;
}

std::optional<TestControl::InjectedFailure> TestControl::OnCall(const std::string& method)
{
  std::chrono::milliseconds latency{0};
  std::optional<InjectedFailure> failure;
  {
    std::unique_lock lock(m_mutex);
    auto counter = std::find_if(m_calls.begin(), m_calls.end(),
                                [&](const auto& c) { return c.first == method; });
    if (counter == m_calls.end())
      m_calls.emplace_back(method, 1);
    else
      ++counter->second;
    // The wait gives up the lock, so that other calls and the test itself go on meanwhile.
    const auto held = [&] {
      return m_held_method && (m_held_method->empty() || *m_held_method == method);
    };
    if (held()) {
      ++m_held_calls;
      m_let_go.wait(lock, [&] { return !held() || m_turns > 0; });
      // Only a call that is still held uses up a turn; after a general release there is none to
      // take, since HoldCalls(false) cleared them.
      if (held())
        --m_turns;
      --m_held_calls;
    }
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
      if (it->method != method)
        continue;
      // The failure is copied before its entry can be erased, and the loop then ends at once
      // because erasing invalidates the iterator.
      failure = it->failure;
      if (--it->count <= 0)
        m_failures.erase(it);
      break;
    }
    latency = m_latency;
  }
  // Sleep outside the lock, so that other calls and the test itself go on meanwhile.
  if (latency.count() > 0)
    std::this_thread::sleep_for(latency);
  return failure;
}

void TestControl::RecordDataRequest(const SeenDataRequest& request)
{
  // A long-running server would otherwise keep every request it ever saw.
  constexpr size_t kKeep = 100'000;
  std::lock_guard lock(m_mutex);
  // Dropping half at once keeps the shifting of elements rare: at 100,000 the oldest 50,000 go,
  // and the new request makes 50,001.
  if (m_data_requests.size() >= kKeep)
    m_data_requests.erase(m_data_requests.begin(), m_data_requests.begin() + kKeep / 2);
  m_data_requests.push_back(request);
}

void TestControl::SetUnconvertibleKnownEntry(int index)
{
  std::lock_guard lock(m_mutex);
  m_unconvertible_known_entry = index;
}

int TestControl::UnconvertibleKnownEntry() const
{
  std::lock_guard lock(m_mutex);
  return m_unconvertible_known_entry;
}

bool TestControl::TakeDropRequest()
{
  std::lock_guard lock(m_mutex);
  // Read and cleared under one lock, so that a request is handed out once.
  return std::exchange(m_drop_requested, false);
}

}  // namespace data_server
