/*
 * Folds a burst of posts into one queued call by means of an atomic flag.
 */
#include "data/block_news.h"

#include <utility>

#include "data/posted_calls.h"

namespace data {

BlockNews::BlockNews(std::function<void()> on_news)
    : m_calls(std::make_unique<PostedCalls>()), m_on_news(std::move(on_news))
{}

BlockNews::~BlockNews() = default;

void BlockNews::post()
{
  if (m_posted.exchange(true))
    return;
  m_calls->post([this] {
    // Cleared before the listener runs, so that news coming meanwhile queues another call.
    m_posted = false;
    m_on_news();
  });
}

}  // namespace data
