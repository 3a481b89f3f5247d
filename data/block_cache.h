#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "quorvex_data_lib/records.h"

namespace quorvex_data_lib {
class QuorvexData;
}

namespace data {

// The data blocks of the open recording read so far, keyed by block start alone, at most
// `capacity` of them (1000); the least recently used block is dropped first. A block is shared
// between the cache and its callers: dropping it only gives up the cache's share.
//
// Failed loads, by what the loader reports:
// - refused (the server answered with a failure): a block below the highest start loaded so far
//   is a hole of the recording: it is cached as it came back (possibly empty) and never asked for
//   again; one at or past that start is not cached and is asked for again next time;
// - unreachable (no answer: the server is down, the call was cancelled or timed out): says
//   nothing about the recording, so nothing is cached and the block is asked for again, but not
//   before the retry pause has passed since the failure: until then every miss returns null at
//   once, so that a dead or frozen server costs one deadline and not one per block.
//
// Every lookup holds one (non-recursive) mutex throughout, server load included: two loads never
// run at once. The loader must not call back into the cache.
class BlockCache
{
public:
  enum class LoadResult
  {
    loaded,
    refused,
    unreachable,
  };

  // Fills the given fresh block for [start, end] and says how it went; never throws for a server
  // failure.
  using Loader =
      std::function<LoadResult(int32_t start, int32_t end, quorvex_data_lib::DataBlock& block)>;

  static constexpr size_t kCapacity = 1000;

  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // Loads through the client (its block form of get_block, no error text). A block that ends at
  // 0 is requested up to -1: the client takes an end of 0 to mean start + 4096.
  void set_source(quorvex_data_lib::QuorvexData& client);
  // Loads through any function; used by Data's server-less form.
  void set_loader(Loader loader);
  // The pause after an unreachable load during which misses are not loaded (0 at first: every
  // miss is loaded).
  void set_retry_pause(std::chrono::milliseconds pause);

  // The block starting at `start`; `end` is used only for a load. With `cache_only` a miss returns
  // null at once and changes nothing. Null also for a failed load that is not cached and for a
  // miss during the retry pause.
  std::shared_ptr<const quorvex_data_lib::DataBlock> get(int32_t start, int32_t end,
                                                         bool cache_only);

  // Number of cached blocks.
  size_t size() const;

private:
  struct Entry
  {
    std::shared_ptr<const quorvex_data_lib::DataBlock> block;
    std::list<int32_t>::iterator position;
  };

  void insert(int32_t start, std::shared_ptr<const quorvex_data_lib::DataBlock> block);

  mutable std::mutex m_mutex;
  Loader m_loader;
  std::map<int32_t, Entry> m_blocks;
  std::list<int32_t> m_recency;  // most recently used first
  size_t m_capacity = kCapacity;
  std::optional<int32_t> m_highest_good_start;
  std::chrono::milliseconds m_retry_pause{0};
  std::optional<std::chrono::steady_clock::time_point> m_unreachable_since;
};

}  // namespace data
