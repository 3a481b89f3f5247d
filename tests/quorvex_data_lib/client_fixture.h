#pragma once

// What the client's tests share: a client opened on the bundled data server, directly
// (ClientTest) or through a proxy that can freeze or lie (ProxiedClientTest), and the helpers
// several of them use.

#include "quorvex_data_lib/quorvex_data.h"

#include "data_server/test_server.h"
#include "support/altering_proxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace client_test {

// The text of what `fn` throws; "<no exception>" when it throws nothing.
template <class Fn>
std::string error_text(Fn&& fn)
{
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no exception>";
}

class ClientTest : public ::testing::Test
{
protected:
  std::unique_ptr<quorvex_data_lib::QuorvexData> open(const std::string& file = "standard.xml")
  {
    return std::make_unique<quorvex_data_lib::QuorvexData>(server.passport(file), server.host(),
                                                           server.port(), deadlines);
  }

  quorvex_data_lib::Deadlines deadlines;
  data_server::TestServer server;
};

class ProxiedClientTest : public ::testing::Test
{
protected:
  std::unique_ptr<quorvex_data_lib::QuorvexData> open(const std::string& file = "standard.xml")
  {
    return std::make_unique<quorvex_data_lib::QuorvexData>(server.passport(file), proxy.host(),
                                                           proxy.port());
  }

  data_server::TestServer server;
  test_support::AlteringProxy proxy{server.host(), server.port()};
};

using DeadlineKind = std::chrono::milliseconds quorvex_data_lib::Deadlines::*;

inline quorvex_data_lib::Deadlines all_deadlines(std::chrono::milliseconds value)
{
  using quorvex_data_lib::Deadlines;
  Deadlines d;
  for (DeadlineKind kind : {&Deadlines::call, &Deadlines::notebook, &Deadlines::close,
                            &Deadlines::readout, &Deadlines::block, &Deadlines::batch_idle})
    d.*kind = value;
  return d;
}

// Waits (minutes at most) until `count` calls are held by the server.
inline bool wait_for_held_calls(data_server::TestControl& control, int count)
{
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (control.HeldCalls() != count) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The client's server watch, heard as its news comes (QuorvexData::set_server_news) and taken in
// on the test's thread, the client's: waits for the watch's news, never for a time.
class WatchNews
{
public:
  explicit WatchNews(quorvex_data_lib::QuorvexData& client) : m_client(client)
  {
    m_client.set_server_news([this] {
      {
        const std::lock_guard lock(m_mutex);
        ++m_news;
      }
      m_came.notify_all();
    });
  }
  ~WatchNews() { m_client.set_server_news(nullptr); }
  WatchNews(const WatchNews&) = delete;
  WatchNews& operator=(const WatchNews&) = delete;

  // Takes in the watch's news until poll_server() says `answering` (minutes at most).
  bool wait_until(bool answering)
  {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::unique_lock lock(m_mutex);
    for (;;) {
      const int seen = m_news;
      lock.unlock();
      if (m_client.poll_server() == answering)
        return true;
      lock.lock();
      if (!m_came.wait_until(lock, give_up, [&] { return m_news != seen; }))
        return false;
    }
  }

private:
  quorvex_data_lib::QuorvexData& m_client;
  std::mutex m_mutex;
  std::condition_variable m_came;
  int m_news = 0;
};

}  // namespace client_test
