#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "block_server.h"
#include "data/block_cache.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "support/altering_proxy.h"
#include "support/held_clock.h"
#include "support/patience.h"

namespace {

using data::BlockCache;
using data_test::BlockServer;

constexpr int32_t kLen = 1000;
constexpr int kBlocks = 12;

// What a block came back as: "-" for none, else its start and its echoes.
std::string Describe(const std::shared_ptr<const quorvex_data_lib::DataBlock>& block)
{
  if (!block)
    return "-";
  std::string text = std::to_string(block->start_mm) + ":";
  for (const auto& channel : block->ultrasound.channels)
    for (const auto& s : channel.samples)
      text += " " + std::to_string(s.coord) + "/" + std::to_string(s.delay) + "/" +
              std::to_string(s.ampl);
  return text;
}

struct Case
{
  const char* name;
  std::set<int32_t> refused;
  std::optional<int32_t> drop_handle_at;
  std::optional<int32_t> gone_from;
  std::optional<int32_t> loaded_before;  // a block loaded singly before the batch
  std::chrono::milliseconds retry_pause{0};
  // What the batch gives, per block of 0, 1000, ...: 'b' a block with its echo, 'h' an empty
  // hole, '-' nothing.
  std::string expected;
  int opens;  // OpenData calls, the first one included
};

// Everything a load leaves behind: the blocks handed back, the cache's contents afterwards, the
// server's count of requests and opens.
struct Outcome
{
  std::vector<std::string> returned;
  std::vector<std::string> cached;
  std::vector<int> requests;
  int opens = 0;
  int most_at_once = 0;
};

// How the batch is asked for: by get_many, or loaded ahead (prefetch) and then taken by get_many.
enum class Ask
{
  now,
  ahead,
};

Outcome LoadAll(const Case& c, BlockCache::LoadMode mode, int in_flight, Ask ask = Ask::now)
{
  BlockServer server;
  quorvex_data_lib::QuorvexData client("/fixture.xml", "127.0.0.1", server.port());
  BlockCache cache;
  cache.set_source(client);
  cache.set_retry_policy({.server_pause = c.retry_pause});
  cache.set_load_mode(mode, in_flight);
  if (c.loaded_before) {
    EXPECT_NE(cache.get(*c.loaded_before, *c.loaded_before + kLen, false), nullptr);
  }
  server.set_rules({c.refused, c.drop_handle_at, c.gone_from});

  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (int i = 0; i < kBlocks; ++i)
    ranges.emplace_back(i * kLen, (i + 1) * kLen);
  Outcome out;
  if (ask == Ask::ahead)
    cache.prefetch(ranges);
  for (const auto& block : cache.get_many(ranges))
    out.returned.push_back(Describe(block));
  for (const auto& [start, end] : ranges) {
    out.cached.push_back(Describe(cache.get(start, end, true)));
    out.requests.push_back(server.requests(start));
  }
  out.opens = server.opens();
  out.most_at_once = server.most_at_once();
  return out;
}

TEST(BlockBatch, GivesWhatSingleLoadsGive)
{
  using namespace std::chrono_literals;
  const std::vector<Case> cases{
      {"all load", {}, {}, {}, {}, 0ms, "bbbbbbbbbbbb", 1},
      {"refused past every loaded block: not cached",
       {3000, 7000},
       {},
       {},
       {},
       0ms,
       "bbb-bbb-bbbb",
       1},
      {"refused below a block loaded before: holes",
       {3000, 7000},
       {},
       {},
       50000,
       0ms,
       "bbbhbbbhbbbb",
       1},
      {"first blocks refused, nothing loaded yet", {0, 1000}, {}, {}, {}, 0ms, "--bbbbbbbbbb", 1},
      {"handle dropped mid-batch: one reopen", {}, 5000, {}, {}, 0ms, "bbbbbbbbbbbb", 2},
      {"server gone mid-batch", {}, {}, 6000, 50000, 0ms, "bbbbbb------", 1},
      {"server gone mid-batch, retry pause", {}, {}, 6000, 50000, 2000ms, "bbbbbb------", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome single = LoadAll(c, BlockCache::LoadMode::sequential, 1);
    // Loaded ahead, a batch whose every block ends cached (loaded or a hole) ends as it does when
    // asked for at once, and get_many asks for nothing more. (A block that fails without being
    // cached is asked for again by get_many, as by any later lookup.)
    if (c.expected.find('-') == std::string::npos) {
      const Outcome ahead = LoadAll(c, BlockCache::LoadMode::batch, 16, Ask::ahead);
      EXPECT_EQ(ahead.returned, single.returned);
      EXPECT_EQ(ahead.cached, single.cached);
      EXPECT_EQ(ahead.opens, c.opens);
      for (int i = 0; i < kBlocks; ++i) {
        if (!c.drop_handle_at) {
          EXPECT_EQ(ahead.requests[i], 1) << "ahead " << i * kLen;
        }
      }
    }
    for (const int in_flight : {4, 16}) {
      SCOPED_TRACE("in flight " + std::to_string(in_flight));
      const Outcome batch = LoadAll(c, BlockCache::LoadMode::batch, in_flight);
      EXPECT_EQ(batch.returned, single.returned);
      EXPECT_EQ(batch.cached, single.cached);
      EXPECT_LE(batch.most_at_once, in_flight);
      EXPECT_EQ(batch.opens, c.opens);
      for (int i = 0; i < kBlocks; ++i) {
        const int32_t start = i * kLen;
        const char kind = c.expected[i];
        const std::string& got = batch.returned[i];
        if (kind == 'b')
          EXPECT_EQ(got, std::to_string(start) + ": " + std::to_string(start + 1) + "/" +
                             std::to_string(i) + "/7")
              << start;
        else if (kind == 'h')
          EXPECT_EQ(got, "0:") << start;  // an empty block, kept as a hole
        else
          EXPECT_EQ(got, "-") << start;
        // Held blocks and holes stay cached; nothing else does.
        EXPECT_EQ(batch.cached[i], kind == '-' ? "-" : got) << start;
        // Each start is asked for once, a block of the dropped handle once more after the
        // reopen; with a retry pause no block is asked for after the first unreachable one.
        if (c.retry_pause.count() > 0 && c.gone_from && start > *c.gone_from) {
          EXPECT_LE(batch.requests[i], 1) << start;
        } else if (!c.drop_handle_at) {
          EXPECT_EQ(batch.requests[i], 1) << start;
          EXPECT_EQ(single.requests[i], 1) << start;
        } else {
          EXPECT_GE(batch.requests[i], 1) << start;
          EXPECT_LE(batch.requests[i], 2) << start;
        }
      }
    }
  }
}

TEST(BlockBatch, CachedBlocksAreNotAskedForAgain)
{
  BlockServer server;
  quorvex_data_lib::QuorvexData client("/fixture.xml", "127.0.0.1", server.port());
  BlockCache cache;
  cache.set_source(client);
  ASSERT_NE(cache.get(2000, 3000, false), nullptr);
  const auto blocks = cache.get_many({{1000, 2000}, {2000, 3000}, {3000, 4000}});
  ASSERT_EQ(blocks.size(), 3u);
  for (const auto& block : blocks)
    EXPECT_NE(block, nullptr);
  EXPECT_EQ(server.requests(1000), 1);
  EXPECT_EQ(server.requests(2000), 1);
  EXPECT_EQ(server.requests(3000), 1);
  EXPECT_EQ(cache.size(), 3u);
}

// A batch loaded ahead and never taken is cancelled with the cache; the client goes on.
TEST(BlockBatch, ABatchLoadedAheadMayBeDroppedUnfinished)
{
  BlockServer server;
  quorvex_data_lib::QuorvexData client("/fixture.xml", "127.0.0.1", server.port());
  {
    BlockCache cache;
    cache.set_source(client);
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (int i = 0; i < kBlocks; ++i)
      ranges.emplace_back(i * kLen, (i + 1) * kLen);
    cache.prefetch(ranges);
  }
  BlockCache cache;
  cache.set_source(client);
  const auto block = cache.get(5000, 6000, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->start_mm, 5000);
}

}  // namespace

namespace {

// Roomy deadlines but for a block asked for alone, which runs out in a second: a lookup that
// made that call would come back empty-handed and with nothing left on its way.
quorvex_data_lib::Deadlines ShortSingleBlocks()
{
  using namespace std::chrono_literals;
  quorvex_data_lib::Deadlines deadlines;
  deadlines.call = 10min;
  deadlines.block = 1s;
  deadlines.batch_idle = 10min;
  return deadlines;
}

// Waits (minutes at most) until the proxy holds `count` GetData calls.
bool WaitForHeld(const test_support::AlteringProxy& proxy, int count)
{
  const auto give_up = std::chrono::steady_clock::now() + test_support::kPatience;
  while (proxy.Held("GetData") < count) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A block server reached through a proxy that can hold its calls, and a cache over it.
struct ProxiedCache
{
  explicit ProxiedCache(const quorvex_data_lib::Deadlines& deadlines = {})
  {
    client.set_deadlines(deadlines);
    cache.set_source(client);
  }

  BlockServer server;
  test_support::AlteringProxy proxy{"127.0.0.1", server.port()};
  quorvex_data_lib::QuorvexData client{"/fixture.xml", proxy.host(), proxy.port()};
  BlockCache cache;
};

// Takes in what comes until nothing is on its way (minutes at most).
bool TakeInAll(BlockCache& cache)
{
  const auto give_up = std::chrono::steady_clock::now() + test_support::kPatience;
  while (cache.loading()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    cache.take_arrived();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

// Blocks that have not come when the wait budget runs out stay on their way: the lookup hands
// them back null, nothing asks for them again meanwhile, and they are taken in, without waiting,
// once they come.
TEST(BlockBatch, BlocksNotInWithinTheBudgetStayOnTheirWayAndComeLater)
{
  using namespace std::chrono_literals;
  ProxiedCache p;
  auto& [server, proxy, client, cache] = p;
  cache.set_wait_budget(0ms);
  proxy.Hold("GetData");
  const std::vector<std::pair<int32_t, int32_t>> ranges{{0, 1000}, {1000, 2000}, {2000, 3000}};
  for (const auto& block : cache.get_many(ranges))
    EXPECT_EQ(block, nullptr);
  EXPECT_TRUE(cache.loading());
  EXPECT_EQ(cache.get(1000, 2000, false), nullptr);
  cache.prefetch(ranges);
  for (const auto& block : cache.get_many(ranges))
    EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(cache.take_arrived());

  proxy.Release("GetData");
  EXPECT_TRUE(TakeInAll(cache));
  for (const auto& [start, end_mm] : ranges) {
    EXPECT_NE(cache.get(start, end_mm, true), nullptr) << start;
    EXPECT_EQ(server.requests(start), 1) << start;
  }
}

// A block asked for alone, neither cached nor on its way, goes as a batch of one and is waited
// for within the budget: a slow server costs the lookup the budget, not the call's deadline, and
// the block comes later without being asked for again.
TEST(BlockBatch, ABlockAskedForAloneWaitsOnlyItsBudget)
{
  using namespace std::chrono_literals;
  ProxiedCache p(ShortSingleBlocks());
  auto& [server, proxy, client, cache] = p;
  cache.set_wait_budget(0ms);
  proxy.Hold("GetData");

  EXPECT_EQ(cache.get(5000, 6000, false), nullptr);
  ASSERT_TRUE(cache.loading());
  ASSERT_TRUE(WaitForHeld(proxy, 1));
  proxy.Release("GetData");
  ASSERT_TRUE(TakeInAll(cache));
  EXPECT_EQ(Describe(cache.get(5000, 6000, true)), "5000: 5001/5/7");
  EXPECT_EQ(server.requests(5000), 1);
}

// A block is waited for once: after a lookup whose budget ran out, the next lookups hand it back
// null at once while it is still on its way, however patient they are; a block not yet waited
// for is waited for, and every block comes in the end, asked for once.
TEST(BlockBatch, ABlockIsWaitedForOnce)
{
  using namespace std::chrono_literals;
  ProxiedCache p(ShortSingleBlocks());
  auto& [server, proxy, client, cache] = p;
  proxy.Hold("GetData");
  const std::vector<std::pair<int32_t, int32_t>> first{{0, 1000}, {1000, 2000}};
  cache.set_wait_budget(0ms);
  for (const auto& block : cache.get_many(first))
    EXPECT_EQ(block, nullptr);

  // From now on lookups wait until their blocks come. Those already waited for are not waited
  // for again (the test runs the lookups aside so that a fault shows as a failure, not a hang).
  cache.set_wait_budget(std::nullopt);
  auto again = std::async(std::launch::async, [&] { return cache.get_many(first); });
  const bool again_at_once = again.wait_for(test_support::kPatience) == std::future_status::ready;
  EXPECT_TRUE(again_at_once);
  if (again_at_once) {
    for (const auto& block : again.get())
      EXPECT_EQ(block, nullptr);
  }

  auto fresh = std::async(std::launch::async, [&] { return cache.get(2000, 3000, false); });
  const bool fresh_sent = WaitForHeld(proxy, 3);
  EXPECT_TRUE(fresh_sent);
  if (fresh_sent) {
    EXPECT_EQ(fresh.wait_for(0ms), std::future_status::timeout);
  }
  proxy.Release("GetData");
  EXPECT_EQ(Describe(fresh.get()), "2000: 2001/2/7");
  if (!again_at_once)
    again.get();
  ASSERT_TRUE(TakeInAll(cache));
  for (const int32_t start : {0, 1000, 2000}) {
    EXPECT_NE(cache.get(start, start + kLen, true), nullptr) << start;
    EXPECT_EQ(server.requests(start), 1) << start;
  }
}

namespace {

// Holds the GetData replies of a proxy on their way back, each until the test lets its block go:
// a server that answers every block late, in the order the test says.
class ReplyGate
{
public:
  void Let(int32_t start)
  {
    {
      std::lock_guard lock(m_mutex);
      m_let.insert(start);
    }
    m_changed.notify_all();
  }
  void LetAll()
  {
    {
      std::lock_guard lock(m_mutex);
      m_all = true;
    }
    m_changed.notify_all();
  }
  // The proxy's hook: waits until the reply's block is let go.
  void Pass(const google::protobuf::Message& reply)
  {
    const int32_t start = dynamic_cast<const quorvex_data_server::DataResponse&>(reply).start_mm();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_all || m_let.count(start) > 0; });
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::set<int32_t> m_let;
  bool m_all = false;
};

// Takes in what comes (once at least) until `done` holds (minutes at most).
template <class Done>
bool TakeInUntil(BlockCache& cache, Done&& done)
{
  const auto give_up = std::chrono::steady_clock::now() + test_support::kPatience;
  for (cache.take_arrived(); !done(); cache.take_arrived()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::pair<int32_t, int32_t>> Ranges(int32_t first, int count)
{
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (int i = 0; i < count; ++i)
    ranges.emplace_back((first + i) * kLen, (first + i + 1) * kLen);
  return ranges;
}

}  // namespace

// A slow server that answers every block, 2.5 s apart, under a batch deadline of 3 s: two
// batches on their way at once, the second answered only after the first. Every call still
// waiting hears the client's other replies, so none is cancelled and asked for again: each block
// is asked for exactly once, whatever batch it went in.
TEST(BlockBatch, ABlockIsAskedForOnceWhileASlowServerAnswers)
{
  using namespace std::chrono_literals;
  ReplyGate gate;  // outlives the proxy, whose threads it holds
  quorvex_data_lib::Deadlines deadlines;
  deadlines.batch_idle = 3s;
  ProxiedCache p(deadlines);
  auto& [server, proxy, client, cache] = p;
  test_support::HeldClock clock;
  client.set_batch_clock(clock.function());
  cache.set_clock(clock.function());
  cache.set_wait_budget(0ms);
  proxy.SetAlter("GetData", [&gate](google::protobuf::Message& reply) { gate.Pass(reply); });

  const auto first = Ranges(0, 4);
  const auto second = Ranges(4, 4);
  cache.prefetch(first);
  cache.prefetch(second);
  ASSERT_TRUE(TakeInUntil(cache, [&] { return server.requests(7 * kLen) == 1; }));
  for (const auto& [start, end] : Ranges(0, 8)) {
    clock.advance(2500ms);
    gate.Let(start);
    // Until it is in, or nothing is on its way any more (a cancelled call).
    ASSERT_TRUE(TakeInUntil(cache, [&] {
      return cache.get(start, end, true) != nullptr || cache.on_the_way() == 0;
    })) << start;
  }
  // A frame over all of them finds them cached and asks for nothing.
  for (const auto& block : cache.get_many(Ranges(0, 8)))
    EXPECT_NE(block, nullptr);
  gate.LetAll();
  ASSERT_TRUE(TakeInAll(cache));
  for (const auto& [start, end] : Ranges(0, 8))
    EXPECT_EQ(server.requests(start), 1) << start;
  EXPECT_EQ(proxy.Calls("GetData"), 8);
  EXPECT_TRUE(client.answering());
}

// GetData taken and never answered while the server answers every other call: each block waits a
// pause of its own after its call ran out, doubling each time, whatever else answers meanwhile;
// while GetData goes unanswered a batch sends its first request alone, and for the retry pause
// after a run-out the client sends nothing. 30 s of frames every second send 3 calls at first,
// then one at a time: 11 in all, where a block asked for again at every frame would cost 3 a
// second. Each run-out is one line on stderr, and the client says that the server does not
// answer until GetData answers again.
TEST(BlockBatch, ABlockWhoseCallGotNoAnswerWaitsItsOwnGrowingPause)
{
  using namespace std::chrono_literals;
  quorvex_data_lib::Deadlines deadlines;
  deadlines.batch_idle = 3s;
  ProxiedCache p(deadlines);
  auto& [server, proxy, client, cache] = p;
  test_support::HeldClock clock;
  client.set_batch_clock(clock.function());
  client.set_clock(clock.function());
  client.set_retry_policy({.server_pause = 2s});
  cache.set_clock(clock.function());
  cache.set_retry_policy({.server_pause = 2s});
  cache.set_wait_budget(0ms);
  proxy.Hold("GetData");
  const auto ranges = Ranges(0, 3);

  // Each second: the frame, then the clock moves on and what came (or ran out) is taken in, until
  // the proxy holds what the client has in flight.
  testing::internal::CaptureStderr();
  std::vector<int> calls;  // sent by the end of each second
  bool answering_said = true;
  for (int second = 0; second < 30; ++second) {
    cache.get_many(ranges);
    clock.advance(1s);
    ASSERT_TRUE(TakeInUntil(cache, [&] {
      return client.blocks_in_flight() == static_cast<size_t>(proxy.Held("GetData"));
    })) << second;
    calls.push_back(proxy.Calls("GetData"));
    if (second == 10) {
      // Everything else answers (this server refuses the range: an answer too): the notice
      // stays, and no block's pause ends.
      quorvex_data_lib::DataRange range;
      EXPECT_THROW(client.fetch_coords(range), std::runtime_error);
      answering_said = client.answering();
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answering_said);
  std::string sent;
  for (const int c : calls)
    sent += " " + std::to_string(c);
  EXPECT_EQ(sent, " 3 3 3 3 3 4 4 4 4 4 4 5 6 6 6 6 6 7 8 8 8 8 8 9 10 10 10 10 10 11") << err;
  size_t lines = 0;
  for (size_t at = err.find("no reply within"); at != std::string::npos;
       at = err.find("no reply within", at + 1))
    ++lines;
  EXPECT_EQ(lines, 8u) << err;
  EXPECT_EQ(err.find("Failed to get 3 blocks from [0-3000]: 4: no reply within 3000 ms\n"
                     "Failed to get 1 block from [0-1000]: 4: no reply within 3000 ms\n"),
            0u)
      << err;
  EXPECT_FALSE(client.answering());

  // GetData answers again: the call on its way brings its block and the notice goes; after the
  // pauses the others load.
  proxy.Release("GetData");
  ASSERT_TRUE(TakeInUntil(cache, [&] { return client.blocks_in_flight() == 0; }));
  EXPECT_TRUE(client.answering());
  clock.advance(20s);
  cache.get_many(ranges);
  ASSERT_TRUE(TakeInAll(cache));
  for (const auto& [start, end] : ranges)
    EXPECT_NE(cache.get(start, end, true), nullptr) << start;
  EXPECT_TRUE(client.answering());
}
