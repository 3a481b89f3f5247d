#include "show_video/frame_fetcher.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>

#include "data/posted_calls.h"
#include "show_video/frame_cache.h"
#include "utils/text_conversion.h"

namespace show_video {

namespace {

// A tile asks for at most three frames at once (its own and two neighbours).
constexpr size_t kWaitingPerChannel = 3;
// Answers kept per channel: those of a tile's three frames, twice over.
constexpr size_t kAnswersKept = 6;

}  // namespace

FrameFetcher::FrameFetcher(MakeCall make_call, std::shared_ptr<FrameCache> cache)
    : m_make_call(std::move(make_call)), m_cache(std::move(cache))
{
  m_worker = std::thread([this] { work(); });
}

FrameFetcher::~FrameFetcher()
{
  std::shared_ptr<Call> current;
  std::deque<Request> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    dropped.swap(m_queue);
    current = m_current;
  }
  // Cancelled outside the lock, which the worker needs to end its turn: a cancel never waits for
  // the call (a stream still connecting ends at once).
  if (current)
    current->cancel();
  m_wake.notify_all();
  m_worker.join();
}

bool FrameFetcher::asked(uint64_t channel, int coord) const
{
  const auto it = m_asked.find(channel);
  return it != m_asked.end() &&
         std::find(it->second.begin(), it->second.end(), coord) != it->second.end();
}

std::optional<FrameFetcher::Answer> FrameFetcher::Answered(uint64_t channel, int coord) const
{
  const auto it = m_answers.find(channel);
  if (it == m_answers.end())
    return std::nullopt;
  for (const Answer& answer : it->second)
    if (answer.coord == coord)
      return answer;
  return std::nullopt;
}

void FrameFetcher::Want(uint64_t channel, int coord)
{
  if (asked(channel, coord) || Answered(channel, coord))
    return;
  Request request{channel, coord, nullptr};
  if (m_make_call)
    request.call = m_make_call(channel, coord);
  m_asked[channel].push_back(coord);
  ++m_outstanding;
  std::shared_ptr<Call> dropped;
  {
    std::lock_guard lock(m_mutex);
    // A tile wants at most three frames at once (its own and its neighbours): an older request
    // of the channel still waiting its turn beyond that is for where the cursor was, and gives
    // way (its tile asks again should it still want it).
    const auto of_channel = [channel](const Request& r) { return r.channel == channel; };
    if (std::count_if(m_queue.begin(), m_queue.end(), of_channel) >=
        std::ptrdiff_t(kWaitingPerChannel)) {
      const auto oldest = std::find_if(m_queue.begin(), m_queue.end(), of_channel);
      auto& asked_of_channel = m_asked[channel];
      asked_of_channel.erase(
          std::find(asked_of_channel.begin(), asked_of_channel.end(), oldest->coord));
      --m_outstanding;
      dropped = std::move(oldest->call);
      m_queue.erase(oldest);
    }
    m_queue.push_back(std::move(request));
  }
  m_wake.notify_all();
}

FrameFetcher::Outcome FrameFetcher::fetch(const Request& request)
{
  Outcome outcome;
  outcome.channel = request.channel;
  outcome.coord = request.coord;
  if (!request.call)
    return outcome;
  try {
    request.call->run([&](int mm, int next_mm, const uint8_t* bytes, unsigned long long size) {
      outcome.mm = mm;
      outcome.next_mm = next_mm;
      outcome.bytes.assign(bytes, bytes + size);
      return false;
    });
  } catch (const std::exception& e) {
    outcome.bytes.clear();
    outcome.failure = utils::from_utf8(e.what());
  }
  return outcome;
}

void FrameFetcher::work()
{
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop)
      return;
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    m_current = request.call;
    lock.unlock();
    Outcome outcome = fetch(request);
    lock.lock();
    m_current.reset();
    if (m_stop)
      return;
    // Handed over as an event of this object: one that is gone by then drops it with its events.
    data::PostedCalls::post_to(*this,
                               [this, outcome = std::make_shared<Outcome>(std::move(outcome))] {
                                 take(std::move(*outcome));
                               });
  }
}

void FrameFetcher::take(Outcome outcome)
{
  auto& asked_of_channel = m_asked[outcome.channel];
  const auto it = std::find(asked_of_channel.begin(), asked_of_channel.end(), outcome.coord);
  if (it != asked_of_channel.end())
    asked_of_channel.erase(it);
  --m_outstanding;
  // A frame that covers the coordinate is the answer itself, found in the cache from now on (and
  // asked for again should the cache let it go); anything else is remembered.
  const bool covers =
      !outcome.bytes.empty() && outcome.mm <= outcome.coord && outcome.coord < outcome.next_mm;
  if (!covers) {
    auto& answers = m_answers[outcome.channel];
    answers.push_back({outcome.coord, outcome.failure});
    if (answers.size() > kAnswersKept)
      answers.pop_front();
  }
  if (!outcome.bytes.empty())
    m_cache->Store(outcome.channel, outcome.mm, outcome.next_mm, std::move(outcome.bytes));
  emit arrived();
}

}  // namespace show_video
