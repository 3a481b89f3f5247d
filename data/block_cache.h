#pragma once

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
// Failed loads: a block that fails to load below the highest start loaded so far is cached as it
// came back (possibly empty) and never asked for again; one at or past it is not cached and is
// asked for again next time.
//
// Every lookup holds one (non-recursive) mutex throughout, server load included: two loads never
// run at once. The loader must not call back into the cache.
class BlockCache
{
public:
  // Fills the given fresh block for [start, end]; false on failure (never throws for a server
  // failure).
  using Loader =
      std::function<bool(int32_t start, int32_t end, quorvex_data_lib::DataBlock& block)>;

  static constexpr size_t kCapacity = 1000;

  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // Loads through the client (its block form of get_block, no error text). A block that ends at
  // 0 is requested up to -1: the client takes an end of 0 to mean start + 4096.
  void set_source(quorvex_data_lib::QuorvexData& client);
  // Loads through any function; used by Data's server-less form.
  void set_loader(Loader loader);

  // The block starting at `start`; `end` is used only for a load. With `cache_only` a miss returns
  // null at once and changes nothing. Null also for a failed load that is not cached.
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
};

}  // namespace data
