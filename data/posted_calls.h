#pragma once

#include <functional>
#include <memory>

class QObject;

namespace data {

// The one way a late answer reaches the GUI thread: runs the calls handed to it, from any thread,
// on the thread that made it, each as one queued call of that thread's Qt event loop; calls still
// queued when it goes are dropped. The owner makes sure that no thread posts after it went (it
// ends the calls that post first).
class PostedCalls
{
public:
  PostedCalls();
  ~PostedCalls();
  PostedCalls(const PostedCalls&) = delete;
  PostedCalls& operator=(const PostedCalls&) = delete;

  // Any thread, while this lives.
  void post(std::function<void()> call);
  // The same to a receiver of the owner's own (an object whose events carry the answers, or the
  // controller): `call` runs on `receiver`'s thread, and is dropped when `receiver` goes first.
  // Any thread, while `receiver` lives.
  static void post_to(QObject& receiver, std::function<void()> call);

private:
  std::unique_ptr<QObject> m_receiver;
};

}  // namespace data
