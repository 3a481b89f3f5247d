#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace data {

class PostedCalls;

// Hands news from any thread (the block client's callbacks on gRPC's threads) to the thread that
// made it, as one posted call (PostedCalls): news that comes before the last call ran goes with it.
// Whoever posts must stop before this goes; a call queued then is dropped with the receiver.
class BlockNews
{
public:
  // `on_news` runs on the thread that makes this.
  explicit BlockNews(std::function<void()> on_news);
  ~BlockNews();
  BlockNews(const BlockNews&) = delete;
  BlockNews& operator=(const BlockNews&) = delete;

  // Any thread.
  void post();

private:
  std::unique_ptr<PostedCalls> m_calls;
  std::atomic<bool> m_posted{false};
  std::function<void()> m_on_news;
};

}  // namespace data
