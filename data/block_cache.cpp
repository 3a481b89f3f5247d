#include "data/block_cache.h"

#include <algorithm>
#include <set>

#include "quorvex_data_lib/quorvex_data.h"

namespace data {

namespace {

// The client reads an end of 0 as "start + 4096", which would fill the block just before
// coordinate 0 with the data of the following blocks too; ask up to -1 instead.
int32_t request_end(int32_t start, int32_t end)
{
  return end == 0 && start < 0 ? -1 : end;
}

// How the client's batch went for one block, as the cache counts it; none for a block never sent.
std::optional<BlockCache::LoadResult>
load_result(quorvex_data_lib::QuorvexData::BlockOutcome outcome)
{
  using Outcome = quorvex_data_lib::QuorvexData::BlockOutcome;
  switch (outcome) {
  case Outcome::loaded:
    return BlockCache::LoadResult::loaded;
  case Outcome::refused:
    return BlockCache::LoadResult::refused;
  case Outcome::unreachable:
    return BlockCache::LoadResult::unreachable;
  case Outcome::unreadable:
    return BlockCache::LoadResult::unreadable;
  case Outcome::unanswered:
    return BlockCache::LoadResult::unanswered;
  case Outcome::skipped:
    break;
  }
  return std::nullopt;
}

}  // namespace

BlockCache::BlockCache() = default;

// A batch still pending is dropped: what is in flight is cancelled.
BlockCache::~BlockCache() = default;

void BlockCache::set_source(quorvex_data_lib::QuorvexData& client)
{
  set_loader([&client](int32_t start, int32_t end, quorvex_data_lib::DataBlock& block) {
    bool transport = false;
    bool unreadable = false;
    if (client.get_block(start, request_end(start, end), block, nullptr, &transport, &unreadable))
      return LoadResult::loaded;
    if (unreadable)
      return LoadResult::unreadable;
    return transport ? LoadResult::unreachable : LoadResult::refused;
  });
  // The client's batch, taken in as it comes.
  class ClientPending : public PendingLoad
  {
  public:
    ClientPending(quorvex_data_lib::QuorvexData& client,
                  std::unique_ptr<quorvex_data_lib::QuorvexData::PendingBlocks> pending)
        : m_client(client), m_pending(std::move(pending))
    {}
    std::vector<Done> take(std::optional<std::chrono::milliseconds> most) override
    {
      auto blocks = m_client.advance_blocks(*m_pending, most);
      std::vector<Done> done;
      done.reserve(blocks.size());
      for (auto& block : blocks)
        done.push_back({block.index, load_result(block.outcome), std::move(block.block)});
      return done;
    }
    bool done() const override { return quorvex_data_lib::QuorvexData::blocks_done(*m_pending); }

  private:
    quorvex_data_lib::QuorvexData& m_client;
    std::unique_ptr<quorvex_data_lib::QuorvexData::PendingBlocks> m_pending;
  };
  set_batch_starter([&client](const std::vector<std::pair<int32_t, int32_t>>& ranges, int in_flight,
                              bool stop_after_unreachable) {
    std::vector<std::pair<int, int>> requests;
    requests.reserve(ranges.size());
    for (const auto& [start, end] : ranges)
      requests.emplace_back(start, request_end(start, end));
    return std::make_unique<ClientPending>(
        client, client.start_blocks(requests, in_flight, stop_after_unreachable));
  });
}

void BlockCache::set_retry_policy(const quorvex_data_lib::RetryPolicy& policy)
{
  m_policy = policy;
}

void BlockCache::set_clock(Clock clock)
{
  m_clock = std::move(clock);
}

void BlockCache::set_refused_listener(std::function<void(size_t count)> listener)
{
  m_refused_listener = std::move(listener);
}

size_t BlockCache::refused_blocks() const
{
  return m_refused;
}

void BlockCache::set_loader(Loader loader)
{
  m_pending.clear();
  m_on_the_way.clear();
  m_loader = std::move(loader);
  m_batch_starter = nullptr;
}

void BlockCache::set_batch_starter(BatchStarter starter)
{
  m_pending.clear();
  m_on_the_way.clear();
  m_batch_starter = std::move(starter);
}

void BlockCache::set_wait_budget(std::optional<std::chrono::milliseconds> budget)
{
  m_wait_budget = budget;
}

void BlockCache::begin_wait(bool patient)
{
  if (m_waits_open++ == 0) {
    m_wait_start = now();
    m_wait_patient = patient;
  }
}

void BlockCache::end_wait()
{
  if (m_waits_open > 0 && --m_waits_open == 0)
    m_wait_start.reset();
}

std::optional<std::chrono::steady_clock::time_point> BlockCache::wait_end() const
{
  if (m_wait_start && !m_wait_patient)
    return m_wait_start;
  if (!m_wait_budget)
    return std::nullopt;
  return (m_wait_start ? *m_wait_start : now()) + *m_wait_budget;
}

void BlockCache::reserve(size_t blocks)
{
  m_capacity = std::max(m_capacity, std::min(blocks, kMaxCapacity));
}

size_t BlockCache::capacity() const
{
  return m_capacity;
}

void BlockCache::prefetch(const std::vector<std::pair<int32_t, int32_t>>& ranges)
{
  advance_all();
  if (m_load_mode == LoadMode::sequential || !m_batch_starter || !may_load())
    return;
  start_batch(ranges, kPrefetchInFlight);
}

void BlockCache::finish_prefetch()
{
  while (!m_pending.empty()) {
    advance(m_pending.front(), std::nullopt);
    m_pending.pop_front();
  }
  m_on_the_way.clear();
}

bool BlockCache::take_arrived()
{
  return advance_all() > 0;
}

bool BlockCache::loading() const
{
  return !m_pending.empty();
}

void BlockCache::start_batch(const std::vector<std::pair<int32_t, int32_t>>& ranges,
                             size_t in_flight)
{
  Pending pending;
  for (const auto& range : ranges)
    if (m_blocks.find(range.first) == m_blocks.end() && !m_on_the_way.count(range.first) &&
        may_load(range.first))
      pending.ranges.push_back(range);
  if (pending.ranges.empty())
    return;
  const int most = static_cast<int>(std::min(pending.ranges.size(), in_flight));
  pending.load = m_batch_starter(pending.ranges, most, m_policy.server_pause.count() > 0);
  if (!pending.load)
    return;
  pending.arrived.resize(pending.ranges.size());
  for (const auto& range : pending.ranges)
    m_on_the_way.emplace(range.first, false);
  m_pending.push_back(std::move(pending));
}

size_t BlockCache::advance(Pending& pending, std::optional<std::chrono::milliseconds> most)
{
  for (auto& done : pending.load->take(most))
    if (done.index < pending.arrived.size())
      pending.arrived[done.index] = std::move(done);
  size_t applied = 0;
  // Applied in order, as single loads would have been; a block never sent is left to a later
  // lookup.
  const bool finished = pending.load->done();
  for (; pending.applied < pending.ranges.size(); ++pending.applied) {
    auto& arrived = pending.arrived[pending.applied];
    if (!arrived && !finished)
      break;
    const int32_t start = pending.ranges[pending.applied].first;
    m_on_the_way.erase(start);
    if (!arrived || !arrived->result || m_blocks.find(start) != m_blocks.end() || !may_load())
      continue;
    // Only a block that is there now gives a view something new to draw.
    if (apply(start, std::make_shared<quorvex_data_lib::DataBlock>(std::move(arrived->block)),
              *arrived->result))
      ++applied;
    arrived.reset();
  }
  return applied;
}

size_t BlockCache::advance_all()
{
  size_t applied = 0;
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    applied += advance(*it, std::chrono::milliseconds(0));
    if (it->applied == it->ranges.size())
      it = m_pending.erase(it);
    else
      ++it;
  }
  return applied;
}

void BlockCache::wait_for(const std::vector<int32_t>& starts)
{
  // A block whose wait ran out once is not waited for again while it is on its way: the actions
  // after the one that waited (the same view drawn again, another view of the same place) draw it
  // missing at once, and it is taken in when it comes.
  std::set<int32_t> wanted;
  for (const int32_t start : starts)
    if (const auto it = m_on_the_way.find(start); it == m_on_the_way.end() || !it->second)
      wanted.insert(start);
  const auto waiting = [&](const Pending& pending) {
    for (size_t i = pending.applied; i < pending.ranges.size(); ++i)
      if (wanted.count(pending.ranges[i].first))
        return true;
    return false;
  };
  // Only a wait that had a budget to run out counts; one that may wait for nothing does not.
  const bool may_wait = !m_wait_start || m_wait_patient;
  const auto run_out = [&] {
    if (!may_wait)
      return;
    for (const int32_t start : wanted)
      if (const auto it = m_on_the_way.find(start); it != m_on_the_way.end())
        it->second = true;
  };
  const auto end = wait_end();
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    while (waiting(*it)) {
      std::optional<std::chrono::milliseconds> most;
      if (end) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - now());
        if (left.count() <= 0) {
          run_out();
          return;
        }
        most = left;
      }
      advance(*it, most);
      if (!most || it->load->done())
        break;
    }
    if (it->applied == it->ranges.size())
      it = m_pending.erase(it);
    else
      ++it;
  }
}

void BlockCache::set_load_mode(LoadMode mode, int in_flight)
{
  m_load_mode = mode;
  m_in_flight = std::max(in_flight, 1);
}

size_t BlockCache::size() const
{
  return m_blocks.size();
}

std::shared_ptr<void> BlockCache::release_blocks()
{
  struct Released
  {
    std::map<int32_t, Entry> blocks;
    std::list<int32_t> recency;
  };
  auto released = std::make_shared<Released>();
  released->blocks.swap(m_blocks);
  released->recency.swap(m_recency);
  return released;
}

std::shared_ptr<const quorvex_data_lib::DataBlock> BlockCache::get(int32_t start, int32_t end,
                                                                   bool cache_only)
{
  if (auto block = find(start))
    return block;
  if (cache_only)
    return nullptr;
  // The block may have come with a batch on its way; one still on its way is not waited for.
  if (!m_pending.empty()) {
    advance_all();
    if (auto block = find(start))
      return block;
    if (m_on_the_way.count(start))
      return nullptr;
  }
  // With batches, a block asked for alone goes as a batch of one and is waited for within the
  // wait budget, as the blocks of a frame are: a read-out that follows the cursor never holds the
  // window for a whole call's deadline, and what has not come by then comes later.
  if (m_batch_starter && m_load_mode == LoadMode::batch) {
    if (!may_load(start))
      return nullptr;
    start_batch({{start, end}}, 1);
    wait_for({start});
    return find(start);
  }
  return load(start, end);
}

std::vector<BlockCache::BlockPtr>
BlockCache::get_many(const std::vector<std::pair<int32_t, int32_t>>& ranges)
{
  advance_all();
  std::vector<BlockPtr> result(ranges.size());
  if (m_load_mode == LoadMode::sequential || !m_batch_starter) {
    for (size_t i = 0; i < ranges.size(); ++i) {
      result[i] = find(ranges[i].first);
      if (!result[i] && !m_on_the_way.count(ranges[i].first))
        result[i] = load(ranges[i].first, ranges[i].second);
    }
    return result;
  }

  // Through batches: those cached now are used whatever the batch does to the cache meanwhile.
  std::vector<int32_t> starts;
  starts.reserve(ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    starts.push_back(ranges[i].first);
    if (auto it = m_blocks.find(ranges[i].first); it != m_blocks.end())
      result[i] = it->second.block;
  }
  if (may_load())
    start_batch(ranges, static_cast<size_t>(m_in_flight));
  wait_for(starts);
  for (size_t i = 0; i < ranges.size(); ++i) {
    const int32_t start = ranges[i].first;
    if (auto block = find(start))
      result[i] = block;
    else if (result[i])
      insert(start, result[i]);  // pushed out by this very batch: cached again
  }
  return result;
}

BlockCache::BlockPtr BlockCache::find(int32_t start)
{
  auto it = m_blocks.find(start);
  if (it == m_blocks.end())
    return nullptr;
  if (it->second.position != m_recency.begin())
    m_recency.splice(m_recency.begin(), m_recency, it->second.position);
  return it->second.block;
}

bool BlockCache::may_load() const
{
  return !m_unreachable_since || now() - *m_unreachable_since >= m_policy.server_pause;
}

bool BlockCache::may_load(int32_t start) const
{
  if (!may_load())
    return false;
  const auto it = m_paused.find(start);
  return it == m_paused.end() || now() >= it->second.until;
}

std::chrono::steady_clock::time_point BlockCache::now() const
{
  return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

BlockCache::BlockPtr BlockCache::load(int32_t start, int32_t end)
{
  if (!may_load(start))
    return nullptr;
  auto block = std::make_shared<quorvex_data_lib::DataBlock>();
  const LoadResult result = m_loader ? m_loader(start, end, *block) : LoadResult::refused;
  return apply(start, std::move(block), result);
}

BlockCache::BlockPtr BlockCache::apply(int32_t start,
                                       std::shared_ptr<quorvex_data_lib::DataBlock> block,
                                       LoadResult result)
{
  if (result == LoadResult::unreachable) {
    m_unreachable_since = now();
    return nullptr;
  }
  if (result == LoadResult::unanswered) {
    // The server took the request and answered no block for the batch deadline, though it may
    // answer everything else: asking again at once would only wait as long again. The pause is
    // the block's own, so that no other block's answer ends it.
    pause(start, false);
    return nullptr;
  }
  m_unreachable_since.reset();
  if (result == LoadResult::unreadable) {
    // The server answered, so asking again at once would bring the same bytes: wait, longer each
    // time.
    pause(start, false);
    return nullptr;
  }
  if (result == LoadResult::loaded) {
    if (!m_highest_good_start || start > *m_highest_good_start)
      m_highest_good_start = start;
  } else if (!m_highest_good_start || start >= *m_highest_good_start) {
    // Past the end of what has loaded so far: the block may yet appear, so it is asked for
    // again, but after a pause: the server would refuse it again at once.
    pause(start, true);
    return nullptr;
  }
  forget(start);
  // A block that failed inside the loaded stretch is a hole in the recording: keep what came back
  // so that the server is not asked for it over and over.
  insert(start, block);
  return block;
}

void BlockCache::pause(int32_t start, bool refused)
{
  Paused& p = m_paused[start];
  p.pause = m_policy.block_pause.next(p.pause);
  p.until = now() + p.pause;
  if (p.refused != refused) {
    p.refused = refused;
    set_refused(refused ? m_refused + 1 : m_refused - 1);
  }
}

void BlockCache::forget(int32_t start)
{
  const auto it = m_paused.find(start);
  if (it == m_paused.end())
    return;
  const bool refused = it->second.refused;
  m_paused.erase(it);
  if (refused)
    set_refused(m_refused - 1);
}

void BlockCache::set_refused(size_t count)
{
  m_refused = count;
  if (m_refused_listener)
    m_refused_listener(count);
}

void BlockCache::insert(int32_t start, BlockPtr block)
{
  if (m_blocks.size() >= m_capacity && !m_recency.empty()) {
    m_blocks.erase(m_recency.back());
    m_recency.pop_back();
  }
  m_recency.push_front(start);
  m_blocks.emplace(start, Entry{std::move(block), m_recency.begin()});
}

}  // namespace data
