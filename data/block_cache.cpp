#include "data/block_cache.h"

#include "quorvex_data_lib/quorvex_data.h"

namespace data {

void BlockCache::set_source(quorvex_data_lib::QuorvexData& client)
{
  set_loader([&client](int32_t start, int32_t end, quorvex_data_lib::DataBlock& block) {
    // The client reads an end of 0 as "start + 4096", which would fill the block just before
    // coordinate 0 with the data of the following blocks too; ask up to -1 instead.
    bool transport = false;
    if (client.get_block(start, end == 0 && start < 0 ? -1 : end, block, nullptr, &transport))
      return LoadResult::loaded;
    return transport ? LoadResult::unreachable : LoadResult::refused;
  });
}

void BlockCache::set_retry_pause(std::chrono::milliseconds pause)
{
  std::lock_guard lock(m_mutex);
  m_retry_pause = pause;
}

void BlockCache::set_loader(Loader loader)
{
  std::lock_guard lock(m_mutex);
  m_loader = std::move(loader);
}

size_t BlockCache::size() const
{
  std::lock_guard lock(m_mutex);
  return m_blocks.size();
}

std::shared_ptr<const quorvex_data_lib::DataBlock> BlockCache::get(int32_t start, int32_t end,
                                                                   bool cache_only)
{
  std::lock_guard lock(m_mutex);
  if (auto it = m_blocks.find(start); it != m_blocks.end()) {
    if (it->second.position != m_recency.begin())
      m_recency.splice(m_recency.begin(), m_recency, it->second.position);
    return it->second.block;
  }
  if (cache_only)
    return nullptr;

  if (m_unreachable_since &&
      std::chrono::steady_clock::now() - *m_unreachable_since < m_retry_pause)
    return nullptr;

  auto block = std::make_shared<quorvex_data_lib::DataBlock>();
  const LoadResult result = m_loader ? m_loader(start, end, *block) : LoadResult::refused;
  if (result == LoadResult::unreachable) {
    m_unreachable_since = std::chrono::steady_clock::now();
    return nullptr;
  }
  m_unreachable_since.reset();
  if (result == LoadResult::loaded) {
    if (!m_highest_good_start || start > *m_highest_good_start)
      m_highest_good_start = start;
  } else if (!m_highest_good_start || start >= *m_highest_good_start) {
    // Past the end of what has loaded so far: the block may yet appear, so ask again next time.
    return nullptr;
  }
  // A block that failed inside the loaded stretch is a hole in the recording: keep what came back
  // so that the server is not asked for it over and over.
  insert(start, block);
  return block;
}

void BlockCache::insert(int32_t start, std::shared_ptr<const quorvex_data_lib::DataBlock> block)
{
  if (m_blocks.size() >= m_capacity && !m_recency.empty()) {
    m_blocks.erase(m_recency.back());
    m_recency.pop_back();
  }
  m_recency.push_front(start);
  m_blocks.emplace(start, Entry{std::move(block), m_recency.begin()});
}

}  // namespace data
