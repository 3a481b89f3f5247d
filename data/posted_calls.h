#pragma once

#include <functional>
#include <memory>

class QObject;

namespace data {

// Runs the calls handed to it, from any thread, on the thread that made it, each as one queued
// call of that thread's Qt event loop; calls still queued when it goes are dropped. The owner
// makes sure that no thread posts after it went (it ends the calls that post first).
class PostedCalls
{
public:
  PostedCalls();
  ~PostedCalls();
  PostedCalls(const PostedCalls&) = delete;
  PostedCalls& operator=(const PostedCalls&) = delete;

  // Any thread, while this lives.
  void post(std::function<void()> call);

private:
  std::unique_ptr<QObject> m_receiver;
};

}  // namespace data
