/*
 * Holds textures in a map beside a list of the same keys in order of use. Each map entry stores
 * its key's place in the list, so a hit moves to the front without a search. Both containers must
 * change together, and entries leave from the back of the list when room is needed.
 */
#include "data_draw/data_texture_cache.h"

#include "openGL_primitives/texture.h"

namespace data_draw {

DataTextureCache::TexturePtr DataTextureCache::get(const DataTextureHash& key)
{
  const auto it = m_entries.find(key);
  if (it == m_entries.end())
    return {};
  // splice relinks the node without copying it, so the stored iterators stay valid.
  if (it->second.second != m_recent.begin())
    m_recent.splice(m_recent.begin(), m_recent, it->second.second);
  it->second.second = m_recent.begin();
  return it->second.first;
}

void DataTextureCache::put(const DataTextureHash& key, const TexturePtr& texture)
{
  if (m_entries.count(key))
    return;
  if (m_entries.size() >= m_capacity && !m_recent.empty()) {
    // The map entry goes first, as its key is read from the list node that pop_back destroys.
    m_entries.erase(m_recent.back());
    m_recent.pop_back();
  }
  m_recent.push_front(key);
  m_entries.emplace(key, std::make_pair(texture, m_recent.begin()));
}

std::size_t DataTextureCache::bytes() const
{
  std::size_t total = 0;
  // An entry may hold a null texture, which counts as no bytes.
  for (const auto& entry : m_entries)
    if (entry.second.first)
      total += entry.second.first->size();
  return total;
}

DataTextureCache::TexturePtr DataTextureCache::evict_if_full()
{
  if (m_entries.size() < m_capacity || m_recent.empty())
    return {};
  const auto it = m_entries.find(m_recent.back());
  TexturePtr texture = std::move(it->second.first);
  m_entries.erase(it);
  m_recent.pop_back();
  return texture;
}

std::vector<DataTextureCache::TexturePtr> DataTextureCache::take_all()
{
  std::vector<TexturePtr> textures;
  textures.reserve(m_recent.size());
  for (auto it = m_recent.rbegin(); it != m_recent.rend(); ++it)
    textures.push_back(std::move(m_entries.at(*it).first));
  clear();
  return textures;
}

void DataTextureCache::clear()
{
  m_entries.clear();
  m_recent.clear();
}

}  // namespace data_draw
