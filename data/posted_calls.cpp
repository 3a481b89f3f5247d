#include "data/posted_calls.h"

#include <mutex>
#include <utility>

#include <QMetaObject>
#include <QObject>

namespace data {

namespace {

// Qt hands a queued call to the receiver's thread through locks of its own, which ThreadSanitizer
// cannot see (Qt is not built with it): every member of what the poster built, and the call's
// own copy that Qt makes inside invokeMethod, would be reported as raced by the receiving thread.
// So a call is queued while the poster holds this lock of ours, and the receiving thread takes
// the same lock before it runs or destroys the call: the sanitizer sees the order Qt keeps. Held
// for the queueing only (an allocation and Qt's post); recursive, because the poster destroys the
// copies it moved from while it holds it.
std::recursive_mutex& handover()
{
  static std::recursive_mutex mutex;
  return mutex;
}

// A call as Qt keeps it: run, or dropped with its receiver, after the hand-over.
class Handed
{
public:
  explicit Handed(std::function<void()> call) : m_call(std::move(call)) {}
  Handed(Handed&&) = default;
  Handed(const Handed&) = delete;
  Handed& operator=(const Handed&) = delete;
  Handed& operator=(Handed&&) = delete;
  ~Handed() { const std::lock_guard lock(handover()); }

  void operator()()
  {
    {
      const std::lock_guard lock(handover());
    }
    m_call();
  }

private:
  std::function<void()> m_call;
};

}  // namespace

PostedCalls::PostedCalls() : m_receiver(std::make_unique<QObject>()) {}

PostedCalls::~PostedCalls() = default;

void PostedCalls::post(std::function<void()> call)
{
  post_to(*m_receiver, std::move(call));
}

void PostedCalls::post_to(QObject& receiver, std::function<void()> call)
{
  const std::lock_guard lock(handover());
  QMetaObject::invokeMethod(&receiver, Handed(std::move(call)), Qt::QueuedConnection);
}

}  // namespace data
