/*
 * Looks up encoded frames in an ordered index and, on a miss, loads one from the recording. Loaded
 * frames and those handed to Store both go through push_frame, which updates index, age list and
 * byte total together and then evicts. The public methods take the mutex; the private ones expect
 * it held.
 */
#include "show_video/frame_cache.h"

#include <cstring>
#include <optional>

#include "data/data.h"

namespace show_video {

FrameCache::FrameCache(uint64_t byte_limit) : m_limit(byte_limit) {}

void FrameCache::SetData(Data* data)
{
  std::lock_guard lock(m_mutex);
  m_data = data;
  m_index.clear();
  m_order.clear();
  m_bytes = 0;
}

// Steps back from the first key past (channel, coord) to the last frame starting at or before
// coord. With frames starting at 0 and 40, coord 39 yields the one at 0, which must still cover
// 39.
const FrameCache::Node* FrameCache::find(uint64_t channel, int coord) const
{
  auto it = m_index.upper_bound(Key{channel, coord});
  if (it == m_index.begin())
    return nullptr;
  --it;
  const Node& node = it->second;
  if (it->first.channel == channel && Covers(node, coord) && !node.bytes.empty())
    return &node;
  return nullptr;
}

const FrameCache::Node* FrameCache::GetFrame(uint64_t channel, int coord)
{
  std::lock_guard lock(m_mutex);
  if (!m_data)
    return nullptr;
  // The public Find would lock the non-recursive mutex a second time.
  if (const Node* node = find(channel, coord))
    return node;
  return load_frame(channel, coord);
}

const FrameCache::Node* FrameCache::Find(uint64_t channel, int coord) const
{
  std::lock_guard lock(m_mutex);
  return find(channel, coord);
}

void FrameCache::Store(uint64_t channel, int mm, int next_mm, std::vector<uint8_t> bytes)
{
  std::lock_guard lock(m_mutex);
  if (!bytes.empty())
    push_frame(channel, mm, next_mm, std::move(bytes));
}

const FrameCache::Node* FrameCache::load_frame(uint64_t channel, int coord)
{
  int mm = 0;
  int next_mm = 0;
  std::vector<uint8_t> bytes;
  m_data->GetFrames(channel, coord, std::nullopt, 1,
                    [&](int frame_mm, int frame_next_mm, const void* data, size_t size) {
                      mm = frame_mm;
                      next_mm = frame_next_mm;
                      bytes.resize(size);
                      if (size > 0)
                        std::memcpy(bytes.data(), data, size);
                      return false;
                    });
  if (bytes.empty())
    return nullptr;
  return push_frame(channel, mm, next_mm, std::move(bytes));
}

const FrameCache::Node* FrameCache::push_frame(uint64_t channel, int mm, int next_mm,
                                               std::vector<uint8_t> bytes)
{
  const Key key{channel, mm};
  auto [it, inserted] = m_index.try_emplace(key);
  Node& node = it->second;
  // A duplicate leaves bytes, total and age untouched, so its key stays in m_order once.
  if (!inserted && !node.bytes.empty())
    return &node;
  if (inserted) {
    node.mm = mm;
    node.next_mm = next_mm;
  }
  // Counted before the move empties the vector.
  m_bytes += bytes.size();
  node.bytes = std::move(bytes);
  m_order.push_back(key);
  if (m_limit != 0)
    check_size();
  return &node;
}

void FrameCache::check_size()
{
  // With limit 100, five 30-byte frames shrink from 150 to 90, leaving three. The frame just
  // pushed is last in m_order, so push_frame's node reference survives.
  while (m_bytes > m_limit && m_order.size() > 3) {
    const Key oldest = m_order.front();
    m_order.pop_front();
    auto it = m_index.find(oldest);
    if (it == m_index.end())
      continue;
    m_bytes -= it->second.bytes.size();
    m_index.erase(it);
  }
}

uint64_t FrameCache::ByteCount() const
{
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

size_t FrameCache::FrameCount() const
{
  std::lock_guard lock(m_mutex);
  return m_index.size();
}

}  // namespace show_video
