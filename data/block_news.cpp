#include "data/block_news.h"

#include <QObject>

namespace data {

BlockNews::BlockNews(std::function<void()> on_news)
    : m_receiver(std::make_unique<QObject>()), m_on_news(std::move(on_news))
{}

BlockNews::~BlockNews() = default;

void BlockNews::post()
{
  if (m_posted.exchange(true))
    return;
  QMetaObject::invokeMethod(
      m_receiver.get(),
      [this] {
        m_posted = false;
        m_on_news();
      },
      Qt::QueuedConnection);
}

}  // namespace data
