#pragma once

#include <atomic>

namespace utils {

// Makes what a thread wrote before it handed an object to gRPC visible to the thread gRPC calls
// the object on, by a synchronisation of ours. gRPC hands the object over through locks of its
// own, which order the two threads but which ThreadSanitizer cannot see (the library is not built
// with it): without this pair, every member written before the hand-over is reported as raced by
// the call. The handing thread calls publish() last, before gRPC can call the object (at the end
// of a service's constructor, just before a call is started with the object as its callback);
// every entry gRPC calls starts with receive(), before it reads a member. Several threads may
// publish: each publication is a read-modify-write, so a receive() that sees the last one sees
// every one before it. A release increment per hand-over and an acquire load per entry (a plain
// load on x86), the same in every build.
class Handover
{
public:
  void publish() { m_publications.fetch_add(1, std::memory_order_release); }
  void receive() const { static_cast<void>(m_publications.load(std::memory_order_acquire)); }

private:
  std::atomic<unsigned> m_publications{0};
};

}  // namespace utils
