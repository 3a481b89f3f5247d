#pragma once

// Records, while it lives, the server calls of the client that waited for the server on the
// thread that made it (quorvex_data_lib's blocking-call watch), by name and count.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "quorvex_data_lib/blocking_calls.h"

namespace test_support {

class WaitsOnThisThread
{
public:
  WaitsOnThisThread() : m_thread(std::this_thread::get_id())
  {
    quorvex_data_lib::set_blocking_call_watch([this](std::string_view call) {
      if (std::this_thread::get_id() != m_thread)
        return;
      const std::lock_guard lock(m_mutex);
      ++m_calls[std::string(call)];
    });
  }
  ~WaitsOnThisThread() { quorvex_data_lib::set_blocking_call_watch(nullptr); }
  WaitsOnThisThread(const WaitsOnThisThread&) = delete;
  WaitsOnThisThread& operator=(const WaitsOnThisThread&) = delete;

  std::map<std::string, int> calls() const
  {
    const std::lock_guard lock(m_mutex);
    return m_calls;
  }
  // "OpenData x1; CloseData x2; " (empty when none waited).
  std::string text() const
  {
    std::string text;
    for (const auto& [call, count] : calls())
      text += call + " x" + std::to_string(count) + "; ";
    return text;
  }

private:
  const std::thread::id m_thread;
  mutable std::mutex m_mutex;
  std::map<std::string, int> m_calls;
};

}  // namespace test_support
