#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "data/block_cache.h"
#include "quorvex_data_lib/retry_policy.h"
#include "support/held_clock.h"

namespace {

using data::BlockCache;
using Result = BlockCache::LoadResult;

// A cache over a loader that records every request, is refused the starts in `failing`, finds
// no server for those in `unreachable` and gets what cannot be read for those in `unreadable`.
struct Counted
{
  BlockCache cache;
  std::vector<int32_t> requests;
  std::set<int32_t> failing;
  std::set<int32_t> unreachable;
  std::set<int32_t> unreadable;

  Counted()
  {
    cache.set_loader([this](int32_t start, int32_t end, quorvex_data_lib::DataBlock& block) {
      requests.push_back(start);
      if (unreachable.count(start))
        return Result::unreachable;
      if (unreadable.count(start))
        return Result::unreadable;
      if (failing.count(start))
        return Result::refused;
      block.start_mm = start;
      block.second_mark.sec = end;
      return Result::loaded;
    });
  }
};

TEST(BlockCacheTest, KeyIsStartAlone)
{
  Counted c;
  auto first = c.cache.get(1000, 2000, false);
  auto second = c.cache.get(1000, 5000, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->second_mark.sec, 2000);
  EXPECT_EQ(c.requests, std::vector<int32_t>{1000});
}

TEST(BlockCacheTest, DropsLeastRecentlyUsed)
{
  Counted c;
  for (int32_t i = 0; i < 1000; ++i)
    c.cache.get(i * 10, i * 10 + 10, false);
  auto kept = c.cache.get(0, 10, true);  // a hit refreshes block 0
  ASSERT_NE(kept, nullptr);
  c.cache.get(10000, 10010, false);  // the 1001st block drops block 10, the least recent
  EXPECT_EQ(c.cache.size(), 1000u);
  EXPECT_NE(c.cache.get(0, 10, true), nullptr);
  EXPECT_EQ(c.cache.get(10, 20, true), nullptr);
  c.requests.clear();
  c.cache.get(10, 20, false);
  EXPECT_EQ(c.requests, std::vector<int32_t>{10});
  // That reload dropped block 20 in turn.
  EXPECT_EQ(c.cache.get(20, 30, true), nullptr);
}

TEST(BlockCacheTest, WithoutRefreshTheFirstBlockGoes)
{
  Counted c;
  for (int32_t i = 0; i <= 1000; ++i)
    c.cache.get(i, i + 1, false);
  EXPECT_EQ(c.cache.get(0, 1, true), nullptr);
  EXPECT_NE(c.cache.get(1, 2, true), nullptr);
}

TEST(BlockCacheTest, CacheOnlyMissChangesNothing)
{
  Counted c;
  c.cache.get(0, 1, false);
  c.cache.get(1, 2, false);
  EXPECT_EQ(c.cache.get(5, 6, true), nullptr);
  EXPECT_EQ(c.requests.size(), 2u);
  // Order unchanged: filling up to capacity plus one still drops block 0 first.
  for (int32_t i = 100; i < 1099; ++i)
    c.cache.get(i, i + 1, false);
  EXPECT_EQ(c.cache.get(0, 1, true), nullptr);
  EXPECT_NE(c.cache.get(1, 2, true), nullptr);
}

TEST(BlockCacheTest, FailedLoadRule)
{
  Counted c;
  auto now = std::chrono::steady_clock::time_point{};
  c.cache.set_clock([&now] { return now; });
  c.failing = {3000, 5000, 7000, 100};
  // Before any success: not cached, asked again once its pause is over.
  EXPECT_EQ(c.cache.get(100, 200, false), nullptr);
  EXPECT_EQ(c.cache.get(100, 200, false), nullptr);
  now += quorvex_data_lib::RetryPolicy{}.block_pause.first;
  EXPECT_EQ(c.cache.get(100, 200, false), nullptr);
  EXPECT_EQ(c.requests, (std::vector<int32_t>{100, 100}));

  c.failing.erase(5000);
  ASSERT_NE(c.cache.get(5000, 6000, false), nullptr);
  c.failing.insert(5000);
  c.requests.clear();

  // Below the highest good start: cached as it came back (empty), never asked again.
  auto hole = c.cache.get(3000, 4000, false);
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->start_mm, 0);
  EXPECT_EQ(c.cache.get(3000, 4000, false), hole);
  EXPECT_EQ(c.requests, std::vector<int32_t>{3000});

  // At or past it: null, and asked again after its pause (5000 is cached already, so a fresh
  // failing start).
  c.requests.clear();
  EXPECT_EQ(c.cache.get(7000, 8000, false), nullptr);
  EXPECT_EQ(c.cache.get(7000, 8000, false), nullptr);
  EXPECT_EQ(c.cache.refused_blocks(), 2u);  // 100 and 7000
  now += quorvex_data_lib::RetryPolicy{}.block_pause.first;
  EXPECT_EQ(c.cache.get(7000, 8000, false), nullptr);
  EXPECT_EQ(c.requests, (std::vector<int32_t>{7000, 7000}));
  // Past its pause, a refused block below the highest good start is a hole, no longer counted.
  c.requests.clear();
  now += quorvex_data_lib::RetryPolicy{}.block_pause.first * 2;
  const auto hole_at_100 = c.cache.get(100, 200, false);
  ASSERT_NE(hole_at_100, nullptr);
  EXPECT_EQ(c.cache.get(100, 200, false), hole_at_100);
  EXPECT_EQ(c.requests, std::vector<int32_t>{100});
  EXPECT_EQ(c.cache.refused_blocks(), 1u);
}

// An outage while scrolling back over loaded ground: the blocks that found no server are no
// holes, and come back once the server answers again.
TEST(BlockCacheTest, UnreachableIsNeverAHole)
{
  Counted c;
  ASSERT_NE(c.cache.get(5000, 6000, false), nullptr);
  c.unreachable = {1000, 2000, 3000, 7000};
  for (const int32_t start : {3000, 2000, 1000, 7000})
    EXPECT_EQ(c.cache.get(start, start + 1000, false), nullptr) << start;
  EXPECT_EQ(c.cache.size(), 1u);
  EXPECT_EQ(c.cache.get(3000, 4000, true), nullptr);

  c.unreachable.clear();
  c.requests.clear();
  for (const int32_t start : {3000, 2000, 1000, 7000}) {
    const auto block = c.cache.get(start, start + 1000, false);
    ASSERT_NE(block, nullptr) << start;
    EXPECT_EQ(block->start_mm, start);
  }
  EXPECT_EQ(c.requests, (std::vector<int32_t>{3000, 2000, 1000, 7000}));

  // A refusal the server answers keeps its rule: below the highest good start it is a hole.
  c.failing = {4000};
  const auto hole = c.cache.get(4000, 5000, false);
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->start_mm, 0);
}

// After a load that found no server, misses are not loaded until the retry pause has passed; hits
// still answer.
TEST(BlockCacheTest, RetryPauseAfterUnreachable)
{
  Counted c;
  c.cache.set_retry_policy({.server_pause = std::chrono::hours(1)});
  ASSERT_NE(c.cache.get(0, 1000, false), nullptr);
  c.unreachable = {1000};
  c.requests.clear();
  EXPECT_EQ(c.cache.get(1000, 2000, false), nullptr);
  EXPECT_EQ(c.cache.get(2000, 3000, false), nullptr);
  EXPECT_EQ(c.cache.get(1000, 2000, false), nullptr);
  EXPECT_NE(c.cache.get(0, 1000, false), nullptr);
  EXPECT_EQ(c.requests, std::vector<int32_t>{1000});
  EXPECT_EQ(c.cache.size(), 1u);

  // Without a pause every miss is asked again; a load that succeeds ends the outage.
  c.cache.set_retry_policy({.server_pause = std::chrono::milliseconds(0)});
  EXPECT_EQ(c.cache.get(1000, 2000, false), nullptr);
  c.unreachable.clear();
  EXPECT_NE(c.cache.get(1000, 2000, false), nullptr);
  c.cache.set_retry_policy({.server_pause = std::chrono::hours(1)});
  EXPECT_NE(c.cache.get(2000, 3000, false), nullptr);
  EXPECT_EQ(c.requests, (std::vector<int32_t>{1000, 1000, 1000, 2000}));
}

// A block the server answers with something unreadable, or refuses past the highest good start,
// is not asked for again until its own pause has passed, a pause that doubles with every such
// answer up to its bound; the other blocks are loaded meanwhile, and a load that succeeds forgets
// it. The refused ones are counted while they wait. Time is the test's clock.
TEST(BlockCacheTest, UnreadableOrRefusedBlockWaitsAGrowingPauseOfItsOwn)
{
  struct Case
  {
    const char* name;
    std::set<int32_t> Counted::*answer;
    std::vector<size_t> counts;  // refused_blocks as told to the listener
  };
  const Case cases[] = {
      {"unreadable", &Counted::unreadable, {}},
      {"refused", &Counted::failing, {1, 0, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Counted c;
    auto now = std::chrono::steady_clock::time_point{};
    c.cache.set_clock([&now] { return now; });
    std::vector<size_t> counts;
    c.cache.set_refused_listener([&counts](size_t count) { counts.push_back(count); });
    const int32_t failing = 1000000;  // past every block loaded here
    c.*k.answer = {failing};
    const auto ask = [&c](int32_t start) {
      c.requests.clear();
      EXPECT_EQ(c.cache.get(start, start + 1000, false), nullptr);
      return c.requests.size();
    };

    std::chrono::milliseconds pause = quorvex_data_lib::RetryPolicy{}.block_pause.first;
    EXPECT_EQ(ask(failing), 1u);
    EXPECT_EQ(c.cache.refused_blocks(), k.counts.size() > 0 ? 1u : 0u);
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(round);
      now += pause - std::chrono::milliseconds(1);
      EXPECT_EQ(ask(failing), 0u);
      // Other blocks, one at a time or together, are not held back by it.
      EXPECT_NE(c.cache.get(5000 + round * 1000, 6000 + round * 1000, false), nullptr);
      const int32_t other = 30000 + round * 1000;
      const auto many = c.cache.get_many({{failing, failing + 1000}, {other, other + 1000}});
      EXPECT_EQ(many[0], nullptr);
      EXPECT_NE(many[1], nullptr);
      now += std::chrono::milliseconds(1);
      EXPECT_EQ(ask(failing), 1u);
      pause = std::min(pause * 2, quorvex_data_lib::RetryPolicy{}.block_pause.longest);
    }
    EXPECT_EQ(pause, quorvex_data_lib::RetryPolicy{}.block_pause.longest);

    // Answered again: loaded once the pause is over, then cached; a later failure of another
    // block starts from the first pause.
    (c.*k.answer).clear();
    now += pause;
    EXPECT_NE(c.cache.get(failing, failing + 1000, false), nullptr);
    EXPECT_EQ(c.cache.refused_blocks(), 0u);
    c.*k.answer = {failing + 1000};
    EXPECT_EQ(ask(failing + 1000), 1u);
    now += quorvex_data_lib::RetryPolicy{}.block_pause.first - std::chrono::milliseconds(1);
    EXPECT_EQ(ask(failing + 1000), 0u);
    now += std::chrono::milliseconds(1);
    EXPECT_EQ(ask(failing + 1000), 1u);
    EXPECT_EQ(counts, k.counts);
  }
}

// The pauses are the policy's the cache is handed, not figures of its own: a block's first pause,
// its growth up to the longest, and the pause after a load that found no server each follow the
// figures handed in. Time is the test's clock.
TEST(BlockCacheTest, PausesFollowThePolicyHandedIn)
{
  using std::chrono::milliseconds;
  using namespace std::chrono_literals;
  struct Case
  {
    const char* name;
    quorvex_data_lib::RetryPolicy policy;
  };
  const std::vector<Case> cases = {
      {"the program's", {}},
      {"short", {.block_pause = {.first = 500ms, .longest = 1500ms}, .server_pause = 300ms}},
      {"long", {.block_pause = {.first = 7s, .longest = 9s}, .server_pause = 5s}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Counted c;
    test_support::HeldClock clock;
    c.cache.set_clock(clock.function());
    c.cache.set_retry_policy(k.policy);
    c.unreadable = {1000};
    const auto asked = [&c](int32_t start) {
      c.requests.clear();
      c.cache.get(start, start + 1000, false);
      return c.requests.size();
    };

    // The block's own pause: first, then doubled up to the longest.
    EXPECT_EQ(asked(1000), 1u);
    milliseconds pause{0};
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      pause = pause.count() == 0 ? k.policy.block_pause.first
                                 : std::min(pause * 2, k.policy.block_pause.longest);
      clock.advance(pause - 1ms);
      EXPECT_EQ(asked(1000), 0u);
      clock.advance(1ms);
      EXPECT_EQ(asked(1000), 1u);
    }

    // After a load that found no server, no miss is loaded for the server pause.
    c.unreachable = {9000};
    EXPECT_EQ(asked(9000), 1u);
    clock.advance(k.policy.server_pause - 1ms);
    EXPECT_EQ(asked(5000), 0u);
    clock.advance(1ms);
    EXPECT_EQ(asked(5000), 1u);
  }
}

TEST(BlockCacheTest, FailureAtHighestGoodStartIsNotCached)
{
  BlockCache other;
  int calls = 0;
  bool ok = true;
  other.set_loader([&](int32_t, int32_t, quorvex_data_lib::DataBlock&) {
    ++calls;
    return ok ? Result::loaded : Result::refused;
  });
  ASSERT_NE(other.get(5000, 6000, false), nullptr);
  ok = false;
  // Push 5000 out of the cache with loads below it; 5000 stays the highest good start.
  for (int32_t i = 0; i < 1000; ++i) {
    ok = true;
    other.get(-100000 + i, 0, false);
  }
  EXPECT_EQ(other.get(5000, 6000, true), nullptr);
  ok = false;
  calls = 0;
  auto now = std::chrono::steady_clock::time_point{};
  other.set_clock([&now] { return now; });
  EXPECT_EQ(other.get(5000, 6000, false), nullptr);
  EXPECT_EQ(other.get(5000, 6000, false), nullptr);
  EXPECT_EQ(calls, 1);
  now += quorvex_data_lib::RetryPolicy{}.block_pause.first;
  EXPECT_EQ(other.get(5000, 6000, false), nullptr);
  EXPECT_EQ(calls, 2);
}

TEST(BlockCacheTest, DroppedBlockStaysWholeForItsHolder)
{
  Counted c;
  auto held = c.cache.get(0, 10, false);
  for (int32_t i = 1; i <= 1000; ++i)
    c.cache.get(i * 10, i * 10 + 10, false);
  EXPECT_EQ(c.cache.get(0, 10, true), nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->second_mark.sec, 10);
}

// A batch starter whose batches finish only when asked: records what it was asked to start and
// how many batches were finished or dropped unfinished.
struct Ahead
{
  Counted c;
  std::vector<std::vector<int32_t>> started;
  std::set<int32_t> never_sent;
  int finished = 0;
  int dropped = 0;

  class Load : public BlockCache::PendingLoad
  {
  public:
    Load(Ahead& owner, std::vector<std::pair<int32_t, int32_t>> ranges)
        : m_owner(owner), m_ranges(std::move(ranges))
    {}
    ~Load() override
    {
      if (!m_done)
        ++m_owner.dropped;
    }
    // The whole batch at the first look.
    std::vector<Done> take(std::optional<std::chrono::milliseconds>) override
    {
      std::vector<Done> done;
      if (m_done)
        return done;
      m_done = true;
      ++m_owner.finished;
      for (size_t i = 0; i < m_ranges.size(); ++i) {
        Done& block = done.emplace_back();
        block.index = i;
        if (m_owner.never_sent.count(m_ranges[i].first))
          continue;
        block.block.start_mm = m_ranges[i].first;
        block.block.second_mark.sec = m_ranges[i].second;
        block.result = Result::loaded;
      }
      return done;
    }
    bool done() const override { return m_done; }

  private:
    Ahead& m_owner;
    std::vector<std::pair<int32_t, int32_t>> m_ranges;
    bool m_done = false;
  };

  Ahead()
  {
    c.cache.set_batch_starter(
        [this](const std::vector<std::pair<int32_t, int32_t>>& ranges, int, bool) {
          std::vector<int32_t> starts;
          for (const auto& range : ranges)
            starts.push_back(range.first);
          started.push_back(starts);
          return std::make_unique<Load>(*this, ranges);
        });
  }
};

// Blocks loaded ahead are asked for at once, only those not cached, and taken in by the next
// lookup that may load; a cache-only lookup does not wait for them. A block asked for alone goes
// as a batch of one, a block that a batch never sent too: the single loader is not used.
TEST(BlockCacheTest, PrefetchedBlocksArriveWithTheNextLookup)
{
  Ahead a;
  ASSERT_NE(a.c.cache.get(0, 10, false), nullptr);
  ASSERT_EQ(a.started, (std::vector<std::vector<int32_t>>{{0}}));
  a.never_sent = {30};
  a.c.cache.prefetch({{0, 10}, {10, 20}, {20, 30}, {30, 40}});
  ASSERT_EQ(a.started.size(), 2u);
  EXPECT_EQ(a.started[1], (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(a.c.cache.get(10, 20, true), nullptr);
  EXPECT_EQ(a.finished, 1);

  const auto block = a.c.cache.get(20, 30, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->second_mark.sec, 30);
  EXPECT_EQ(a.finished, 2);
  EXPECT_NE(a.c.cache.get(10, 20, true), nullptr);
  a.never_sent.clear();
  EXPECT_NE(a.c.cache.get(30, 40, false), nullptr);
  EXPECT_EQ(a.started.back(), std::vector<int32_t>{30});
  EXPECT_TRUE(a.c.requests.empty());

  // Nothing to load: no batch.
  a.c.cache.prefetch({{0, 10}, {10, 20}});
  EXPECT_EQ(a.started.size(), 3u);
}

// A batch loaded ahead is taken in by the next lookup that may load, another prefetch included,
// or by finish_prefetch; a new loader drops it unfinished, and the sequential load mode never
// loads ahead.
TEST(BlockCacheTest, BatchesAheadAreTakenInByTheNextLookups)
{
  Ahead a;
  a.c.cache.prefetch({{0, 10}});
  a.c.cache.prefetch({{10, 20}});
  EXPECT_EQ(a.finished, 1);
  EXPECT_NE(a.c.cache.get(0, 10, true), nullptr);
  a.c.cache.finish_prefetch();
  EXPECT_EQ(a.finished, 2);
  EXPECT_NE(a.c.cache.get(10, 20, true), nullptr);

  a.c.cache.prefetch({{20, 30}});
  a.c.cache.set_loader(nullptr);
  EXPECT_EQ(a.dropped, 1);
  EXPECT_EQ(a.c.cache.get(20, 30, true), nullptr);

  Ahead sequential;
  sequential.c.cache.set_load_mode(BlockCache::LoadMode::sequential);
  sequential.c.cache.prefetch({{0, 10}});
  EXPECT_TRUE(sequential.started.empty());
}

// The capacity grows to what a view needs, within a bound, and never shrinks.
TEST(BlockCacheTest, ReserveRaisesTheCapacityWithinItsBound)
{
  Counted c;
  EXPECT_EQ(c.cache.capacity(), BlockCache::kCapacity);
  c.cache.reserve(1500);
  EXPECT_EQ(c.cache.capacity(), 1500u);
  for (int32_t i = 0; i < 1500; ++i)
    c.cache.get(i * 10, i * 10 + 10, false);
  EXPECT_EQ(c.cache.size(), 1500u);
  EXPECT_NE(c.cache.get(0, 10, true), nullptr);
  c.cache.reserve(10);
  EXPECT_EQ(c.cache.capacity(), 1500u);
  c.cache.reserve(100000000);
  EXPECT_EQ(c.cache.capacity(), BlockCache::kMaxCapacity);
}

TEST(BlockCacheTest, NoLoaderMeansNoBlock)
{
  BlockCache cache;
  EXPECT_EQ(cache.get(0, 1, false), nullptr);
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
