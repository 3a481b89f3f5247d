#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "data/posted_calls.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

// What a thread wrote before it posted a call, the call reads on the owner's thread. The poster is
// joined only after the call ran, so the one order between the two threads is the hand-over of
// data::PostedCalls: under ThreadSanitizer (which cannot see Qt's locks) the case is reported,
// and fails, unless that hand-over is one the sanitizer sees.
TEST(PostedCalls, ACallPostedFromAThreadReadsWhatThePosterWrote)
{
  data::PostedCalls calls;
  std::vector<int> written;  // no lock of its own
  std::vector<int> read;
  std::thread::id ran_on;
  bool ran = false;
  std::thread poster([&] {
    written = {1, 2, 3};
    calls.post([&] {
      read = written;
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  EXPECT_TRUE(test_support::WaitUntil([&] { return ran; }));
  poster.join();
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// A call still queued when its PostedCalls goes is dropped unrun, and what it holds is destroyed
// on the owner's thread after the same hand-over (the poster's copy of the values included).
TEST(PostedCalls, ACallStillQueuedWhenItsReceiverGoesIsDroppedUnrun)
{
  auto calls = std::make_unique<data::PostedCalls>();
  bool ran = false;
  // Relaxed: tells the owner that the call is queued without ordering anything between them.
  std::atomic<bool> posted{false};
  data::PostedCalls* const receiver = calls.get();
  std::thread poster([&ran, &posted, receiver] {
    std::vector<int> values{4, 5, 6};
    receiver->post([&ran, values] { ran = !values.empty(); });
    posted.store(true, std::memory_order_relaxed);
  });
  const auto patience = std::chrono::steady_clock::now() + test_support::kPatience;
  while (!posted.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < patience)
    std::this_thread::yield();
  ASSERT_TRUE(posted.load(std::memory_order_relaxed));
  calls.reset();
  poster.join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
