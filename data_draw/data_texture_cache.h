#pragma once

#include "data_draw/data_texture_hash.h"

#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace openGL_primitives {
class Texture;
}

namespace data_draw {

// The finished tile textures of one view, keyed by the hash of their request, at most kCapacity,
// least recently used out first. An entry stays valid for as long as it is held: nothing is
// invalidated, any change of what decides a tile gives a new key. The key holds nothing of the
// recording's data, so the owner clears the cache when the recording changes. Textures are shared:
// one handed out by get stays valid for its holder after eviction. put (eviction), clear and the
// destructor may delete GL textures, so they run with the view's context current. GUI thread only.
class DataTextureCache
{
public:
  using TexturePtr = std::shared_ptr<openGL_primitives::Texture>;
  static constexpr std::size_t kCapacity = 20;

  DataTextureCache() = default;

  // The texture of the key, or empty; a hit becomes the most recent entry.
  TexturePtr get(const DataTextureHash& key);
  // Inserts an absent key as the most recent entry, evicting the least recent when full. A key
  // already present is left as it is (neither replaced nor refreshed).
  void put(const DataTextureHash& key, const TexturePtr& texture);
  // Makes room for one more key: when the cache is full, removes the least recent entry and
  // returns its texture (for a tile about to be built to use again); empty otherwise.
  TexturePtr evict_if_full();
  void clear();
  // Empties the cache, handing out its textures least recent first.
  std::vector<TexturePtr> take_all();
  bool empty() const { return m_entries.empty(); }
  std::size_t size() const { return m_entries.size(); }
  // The texel bytes of the cached textures (Texture::size, four bytes a texel).
  std::size_t bytes() const;

private:
  using Recent = std::list<DataTextureHash>;
  std::map<DataTextureHash, std::pair<TexturePtr, Recent::iterator>> m_entries;
  Recent m_recent;  // most recently used first
  std::size_t m_capacity = kCapacity;
};

}  // namespace data_draw
