#pragma once

#include <atomic>

namespace data_server {

// Makes what a thread built before it handed an object to gRPC visible to the threads gRPC calls
// the object on, by a synchronisation of ours. gRPC hands the object over through locks of its
// own, which order the two threads but which ThreadSanitizer cannot see (the library is not built
// with it): without this pair, every member the constructor wrote is reported as raced by the
// first call. The constructor ends with publish(), before gRPC can call the object; every entry
// gRPC calls starts with receive(), before it reads a member. A release store once and an acquire
// load per call (a plain load on x86), the same in every build.
class Handover
{
public:
  void publish() { m_whole.store(true, std::memory_order_release); }
  void receive() const { static_cast<void>(m_whole.load(std::memory_order_acquire)); }

private:
  std::atomic<bool> m_whole{false};
};

}  // namespace data_server
