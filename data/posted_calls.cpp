#include "data/posted_calls.h"

#include <utility>

#include <QMetaObject>
#include <QObject>

namespace data {

PostedCalls::PostedCalls() : m_receiver(std::make_unique<QObject>()) {}

PostedCalls::~PostedCalls() = default;

void PostedCalls::post(std::function<void()> call)
{
  QMetaObject::invokeMethod(m_receiver.get(), std::move(call), Qt::QueuedConnection);
}

}  // namespace data
