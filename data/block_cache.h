#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "quorvex_data_lib/records.h"
#include "quorvex_data_lib/retry_policy.h"

namespace quorvex_data_lib {
class QuorvexData;
}

namespace data {

// The data blocks of the open recording read so far, keyed by block start alone, at most
// kCapacity of them at first, raised by reserve up to kMaxCapacity so that a whole view fits; the
// least recently used block is dropped first. A block is shared between the cache and its
// callers: dropping it only gives up the cache's share.
//
// Failed loads, by what the loader reports:
// - refused (the server answered with a failure): a block below the highest start loaded so far
//   is a hole of the recording: it is cached as it came back (possibly empty) and never asked for
//   again; one at or past that start is not cached, and waits the growing pause of an unreadable
//   block (below) before it is asked for again: the server would answer the same at once. Such
//   blocks are counted (refused_blocks) until they load or turn out to be holes;
// - unreachable (no answer: the server is down, the call was cancelled or timed out): says
//   nothing about the recording, so nothing is cached and the block is asked for again, but not
//   before the retry pause (the policy's server_pause) has passed since the failure: until then
//   every miss returns null at once, so that a dead or frozen server costs one deadline and not one
//   per block;
// - unreadable (the server answered with something that is not a block): nothing is cached, and
//   that block alone is not asked for again for a pause that grows with each unreadable answer
//   (the retry policy's block_pause); a load of it that succeeds forgets it. The pauses go with the
//   cache (a recording opened again starts afresh);
// - unanswered (the server took the request and answered no block for the batch deadline, while
//   it may answer every other call): nothing is cached, and the block waits its own growing pause
//   as an unreadable one does; no other result ends it, and it leaves the retry pause alone.
//
// One thread at a time (the GUI thread): the cache takes no lock, and its listener is called on
// that thread. The loader must not call back into the cache.
//
// Several blocks at once (get_many): in the sequential load mode, or without a batch starter,
// get_many loads one block after another through the single loader. That route stays for Data's
// server-less form, whose loader is a function of one block, and for the benchmarks that compare
// it with batches (Data::set_load_mode); the program loads through batches alone.
//
// In the batch load mode (the default) with a batch starter (the client's asynchronous batch),
// get_many sends the blocks that are neither cached nor already on their way as one batch, up to
// a bounded number in flight, each start requested once, and waits for the blocks it asked for
// (those of earlier batches too) within the wait budget (set_wait_budget; none: until they are
// all done): what has not come by then stays in flight, neither cancelled nor counted as a
// failure, and its block is handed back null. A block is waited for once: the lookups after the
// one whose wait ran out hand it back null at once until it comes. Every lookup that may load, and
// take_arrived, which never waits, apply what has come meanwhile. The results of a batch are
// applied in its order as they come, each exactly as a single load's (cached, counted as the
// highest good start, kept as a hole, or dropped; one taken in during the retry pause is dropped,
// as is one the batch never sent, left to a later lookup); a block after one still in flight
// waits for it.
//
// Loading ahead (prefetch): the blocks of a batch that are neither cached nor on their way are
// asked for at once through the batch starter, and the caller goes on without waiting; the next
// lookups take them in. Several batches may be on their way at once. Cache-only lookups never
// take anything in, and get never waits for a block on its way: it answers null for it.
class BlockCache
{
public:
  enum class LoadResult
  {
    loaded,
    refused,
    unreachable,
    unreadable,
    unanswered,
  };

  // Fills the given fresh block for [start, end] and says how it went; never throws for a server
  // failure.
  using Loader =
      std::function<LoadResult(int32_t start, int32_t end, quorvex_data_lib::DataBlock& block)>;

  // A batch sent by the batch starter and collected later, bit by bit.
  class PendingLoad
  {
  public:
    virtual ~PendingLoad() = default;
    // One block of the batch that is done: index into its ranges, how it went (none: never
    // sent), the block.
    struct Done
    {
      size_t index = 0;
      std::optional<LoadResult> result;
      quorvex_data_lib::DataBlock block;
    };
    // Takes the answers that come within `most` (none: until the batch is done; 0: only those
    // already there) and returns the blocks done since the last call; what is still in flight
    // then stays in flight. Once done(), every block has been returned once.
    virtual std::vector<Done> take(std::optional<std::chrono::milliseconds> most) = 0;
    // Whether every block of the batch is done.
    virtual bool done() const = 0;
  };
  // Sends the requests of a batch (at most `in_flight` at once) and returns without waiting.
  using BatchStarter = std::function<std::unique_ptr<PendingLoad>(
      const std::vector<std::pair<int32_t, int32_t>>& ranges, int in_flight,
      bool stop_after_unreachable)>;

  enum class LoadMode
  {
    sequential,
    batch,
  };

  static constexpr size_t kCapacity = 1000;
  // The most blocks reserve makes room for: a view at the widest scale over blocks of 250 mm.
  static constexpr size_t kMaxCapacity = 4800;
  // Requests of a batch loaded ahead outstanding at once: all of a view's tile.
  static constexpr int kPrefetchInFlight = 256;
  // Requests of one batch outstanding at a time.
  static constexpr int kDefaultInFlight = 16;

  // The time the pauses are measured on; steady_clock::now unless a test hands in its own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Starts in the batch load mode with kDefaultInFlight requests (see set_load_mode).
  BlockCache();
  ~BlockCache();
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // Loads through the client (its block form of get_block, no error text; batches through
  // start_blocks). A block that ends at 0 is requested up to -1: the client takes an end of 0 to
  // mean start + 4096.
  void set_source(quorvex_data_lib::QuorvexData& client);
  // Loads through any function; used by Data's server-less form. Clears the batch starter: a
  // batch then loads one block after another through this one.
  void set_loader(Loader loader);
  // Starts the batches loaded ahead (after set_loader, which clears it): without one, prefetch
  // does nothing.
  void set_batch_starter(BatchStarter starter);
  // How get_many loads and how many requests a batch keeps in flight (at least 1).
  void set_load_mode(LoadMode mode, int in_flight = kDefaultInFlight);
  // The pauses from now on: server_pause after an unreachable load, during which misses are not
  // loaded, and block_pause for a block of its own (RetryPolicy::alone() at first: every miss is
  // loaded).
  void set_retry_policy(const quorvex_data_lib::RetryPolicy& policy);
  const quorvex_data_lib::RetryPolicy& retry_policy() const { return m_policy; }
  // Measures the pauses on `clock` from now on (null: steady_clock::now).
  void set_clock(Clock clock);
  // Called with the new count each time refused_blocks() changes, during the lookup that changed
  // it: it must not call the cache. Null removes it.
  void set_refused_listener(std::function<void(size_t count)> listener);
  // The blocks whose last answer was a refusal at or past the highest good start: not cached,
  // waiting for their pause.
  size_t refused_blocks() const;

  // The block starting at `start`; `end` is used only for a load. With `cache_only` a miss returns
  // null at once and changes nothing. Null also for a failed load that is not cached and for a
  // miss during the retry pause. With a batch starter (batch load mode) a block neither cached nor
  // on its way is sent as a batch of one and waited for as get_many waits (within the budget).
  std::shared_ptr<const quorvex_data_lib::DataBlock> get(int32_t start, int32_t end,
                                                         bool cache_only);

  // The blocks of `ranges` (start, end; distinct starts, in the order a caller would ask for them
  // one by one), each as get(start, end, false) would give it; see the batch rules above.
  std::vector<std::shared_ptr<const quorvex_data_lib::DataBlock>>
  get_many(const std::vector<std::pair<int32_t, int32_t>>& ranges);

  // Starts loading the blocks of `ranges` (as for get_many) that are neither cached nor on their
  // way, without waiting for them; nothing in the sequential load mode, without a batch starter
  // or during the retry pause.
  void prefetch(const std::vector<std::pair<int32_t, int32_t>>& ranges);
  // Waits for every batch on its way and applies its results.
  void finish_prefetch();
  // Applies the blocks that have come since, without waiting; true when any of them is cached now.
  bool take_arrived();
  // Whether blocks are on their way.
  bool loading() const;
  // How many blocks are on their way, not yet taken in.
  size_t on_the_way() const { return m_on_the_way.size(); }

  // How long the lookups of one action wait for blocks on their way, in all (none, the default:
  // until they come). Measured on the cache's clock from begin_wait, or from the lookup when no
  // wait is open.
  void set_wait_budget(std::optional<std::chrono::milliseconds> budget);
  // Opens the wait of one action (a frame): the lookups until end_wait share one budget; without
  // `patient` they wait for nothing on its way (a frame drawn again because blocks came). Opened
  // again while open, it keeps what the first opening said.
  void begin_wait(bool patient = true);
  void end_wait();

  // Raises the capacity to `blocks`, at most kMaxCapacity; it is never lowered.
  void reserve(size_t blocks);
  size_t capacity() const;

  // Number of cached blocks.
  size_t size() const;
  // Empties the cache and hands its blocks over: they go when the holder is let go, on whatever
  // thread lets it go last (a block still held elsewhere goes with its last holder).
  std::shared_ptr<void> release_blocks();
  // Whether the block starting at `start` is cached; changes nothing.
  bool cached(int32_t start) const { return m_blocks.count(start) > 0; }

private:
  struct Entry
  {
    std::shared_ptr<const quorvex_data_lib::DataBlock> block;
    std::list<int32_t>::iterator position;
  };

  using BlockPtr = std::shared_ptr<const quorvex_data_lib::DataBlock>;

  // The cached block, made the most recently used; null when not cached.
  BlockPtr find(int32_t start);
  // Whether a miss may be loaded now (the retry pause is not running).
  bool may_load() const;
  // Whether the block at `start` may be asked for now: may_load, and no pause of its own after an
  // unreadable answer or a refusal is running.
  bool may_load(int32_t start) const;
  std::chrono::steady_clock::time_point now() const;
  // A single load of a miss.
  BlockPtr load(int32_t start, int32_t end);
  // Applies a load's result as get does: caches, counts and returns the block, or null.
  BlockPtr apply(int32_t start, std::shared_ptr<quorvex_data_lib::DataBlock> block,
                 LoadResult result);
  void insert(int32_t start, BlockPtr block);
  struct Pending
  {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::unique_ptr<PendingLoad> load;
    // What has come and is not yet applied (those before it are applied), by index.
    std::vector<std::optional<PendingLoad::Done>> arrived;
    size_t applied = 0;
  };
  // Takes what comes of `pending` within `most` (see PendingLoad::take) and applies, in order,
  // what can be; returns the blocks it cached.
  size_t advance(Pending& pending, std::optional<std::chrono::milliseconds> most);
  // Applies what has come of every batch, without waiting; drops the batches that are done.
  size_t advance_all();
  // Sends the blocks of `ranges` that are neither cached nor on their way as one batch of at most
  // `in_flight` requests at once.
  void start_batch(const std::vector<std::pair<int32_t, int32_t>>& ranges, size_t in_flight);
  // Waits, within the budget, until none of `starts` is on its way.
  void wait_for(const std::vector<int32_t>& starts);
  // When the current wait ends; none: no bound.
  std::optional<std::chrono::steady_clock::time_point> wait_end() const;

  Loader m_loader;
  BatchStarter m_batch_starter;
  std::list<Pending> m_pending;
  // The starts of the blocks in m_pending not yet applied, each with whether a wait for it ran
  // out (wait_for).
  std::map<int32_t, bool> m_on_the_way;
  std::optional<std::chrono::milliseconds> m_wait_budget;
  std::optional<std::chrono::steady_clock::time_point> m_wait_start;
  int m_waits_open = 0;
  bool m_wait_patient = true;
  LoadMode m_load_mode = LoadMode::batch;
  int m_in_flight = kDefaultInFlight;
  std::map<int32_t, Entry> m_blocks;
  std::list<int32_t> m_recency;  // most recently used first
  size_t m_capacity = kCapacity;
  std::optional<int32_t> m_highest_good_start;
  quorvex_data_lib::RetryPolicy m_policy = quorvex_data_lib::RetryPolicy::alone();
  std::optional<std::chrono::steady_clock::time_point> m_unreachable_since;
  // Starts the next, longer pause of a block answered unreadable, unanswered or refused.
  void pause(int32_t start, bool refused);
  // Forgets the pause of a block that loaded or is a hole.
  void forget(int32_t start);
  void set_refused(size_t count);

  // Blocks answered unreadable, unanswered or refused: the pause last given, when it ends, and
  // whether refused.
  struct Paused
  {
    std::chrono::milliseconds pause{0};
    std::chrono::steady_clock::time_point until;
    bool refused = false;
  };
  std::map<int32_t, Paused> m_paused;
  size_t m_refused = 0;
  std::function<void(size_t)> m_refused_listener;
  Clock m_clock;
};

}  // namespace data
