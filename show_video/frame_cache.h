#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>

class Data;

namespace show_video {

// The video frames of one recording, fetched from the data server one at a time and kept by
// (channel, frame start). A frame covers [mm, next_mm). An entry is valid for as long as the
// recording is the one set; SetData empties the cache.
//
// Eviction: by the age of storing, not of use. While the held bytes exceed the limit and more
// than three frames are held, the oldest-stored frame is erased (from the index too, so memory
// stays bounded however many frames pass through); the three newest always stay. Limit 0: no
// bound.
//
// Pointers: GetFrame's result points into the cache and stays valid only until the next call of
// GetFrame or SetData (a later load may evict it): use it at once and keep no pointer across
// calls. Thread: every call locks one mutex for its whole run, a server load included; the cache
// calls nothing back under it. Not copied or moved; shared through std::shared_ptr.
class FrameCache
{
public:
  struct Key
  {
    uint64_t channel = 0;  // position in the recording's list of video channels
    int32_t mm = 0;        // frame start
    bool operator<(const Key& other) const
    {
      return channel != other.channel ? channel < other.channel : mm < other.mm;
    }
  };
  struct Node
  {
    int32_t mm = 0;
    int32_t next_mm = 0;
    std::vector<uint8_t> bytes;  // the encoded image as the server sent it
  };

  // The video window's bound: 20 MiB of frame bytes.
  static constexpr uint64_t kDefaultLimit = 20'971'520;

  explicit FrameCache(uint64_t byte_limit);
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // Sets the recording (null: none) and empties the cache.
  void SetData(Data* data);
  // The stored frame of `channel` covering `coord`, else the first frame the server delivers from
  // `coord` on (stored under its own start, which may lie after `coord`: callers check that it
  // covers what they asked for). Null with no recording or when the server delivers nothing.
  // Server failures pass on as the recording's exceptions; nothing is stored then.
  const Node* GetFrame(uint64_t channel, int coord);
  // The stored frame of `channel` covering `coord`, without asking the server; null when none.
  const Node* Find(uint64_t channel, int coord) const;
  // Stores a frame fetched elsewhere (FrameFetcher) as a load would, under its own start; a
  // frame stored there already stays. Empty bytes store nothing.
  void Store(uint64_t channel, int mm, int next_mm, std::vector<uint8_t> bytes);

  // Bytes and frames held now.
  uint64_t ByteCount() const;
  size_t FrameCount() const;

  // True when `node` covers `coord`: mm <= coord < next_mm.
  static bool Covers(const Node& node, int64_t coord)
  {
    return node.mm <= coord && coord < node.next_mm;
  }

private:
  const Node* find(uint64_t channel, int coord) const;
  const Node* load_frame(uint64_t channel, int coord);
  const Node* push_frame(uint64_t channel, int mm, int next_mm, std::vector<uint8_t> bytes);
  void check_size();

  Data* m_data = nullptr;
  const uint64_t m_limit;
  mutable std::mutex m_mutex;
  std::map<Key, Node> m_index;
  std::list<Key> m_order;  // keys of the stored frames, oldest first
  uint64_t m_bytes = 0;
};

}  // namespace show_video
