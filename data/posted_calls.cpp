#include "data/posted_calls.h"

#include <utility>

#include <QMetaObject>
#include <QObject>

namespace data {

PostedCalls::PostedCalls() : m_receiver(std::make_unique<QObject>()) {}

PostedCalls::~PostedCalls() = default;

void PostedCalls::post(std::function<void()> call)
{
  post_to(*m_receiver, std::move(call));
}

void PostedCalls::post_to(QObject& receiver, std::function<void()> call)
{
  QMetaObject::invokeMethod(&receiver, std::move(call), Qt::QueuedConnection);
}

}  // namespace data
