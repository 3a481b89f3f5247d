#pragma once

#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <set>

namespace data {

// The identity of one channel: its rail and its number. Ordered by rail, then by number (signed).
// Tile hashes feed its 8 bytes as stored, rail first: keep the two fields and their order.
struct ChannelKey
{
  int32_t rail = 0;
  int32_t num = 0;

  bool operator<(const ChannelKey& other) const
  {
    return rail < other.rail || (rail == other.rail && num < other.num);
  }
  bool operator==(const ChannelKey& other) const { return rail == other.rail && num == other.num; }
  bool operator!=(const ChannelKey& other) const { return !(*this == other); }
};

// An ordered set of channel keys, each at most once: the form of every channel selection.
// A plain value, copied and assigned whole.
class ChannelKeys
{
public:
  using Set = std::set<ChannelKey>;
  using const_iterator = Set::const_iterator;

  ChannelKeys() = default;
  ChannelKeys(std::initializer_list<ChannelKey> keys) : m_keys(keys) {}

  bool contains(const ChannelKey& key) const { return m_keys.count(key) != 0; }
  bool operator()(const ChannelKey& key) const { return contains(key); }
  const Set& keys() const { return m_keys; }
  bool empty() const { return m_keys.empty(); }
  size_t size() const { return m_keys.size(); }
  const_iterator begin() const { return m_keys.begin(); }
  const_iterator end() const { return m_keys.end(); }

  void clear() { m_keys.clear(); }
  // Adds the key; a key already present leaves the set unchanged.
  ChannelKeys& operator+=(const ChannelKey& key);
  // Removes the key; an absent key leaves the set unchanged.
  ChannelKeys& operator-=(const ChannelKey& key);
  // Keeps only the keys that are also in `other`.
  ChannelKeys& operator&=(const ChannelKeys& other);
  // The intersection; both operands stay unchanged.
  ChannelKeys operator&(const ChannelKeys& other) const;

  bool operator==(const ChannelKeys& other) const { return m_keys == other.m_keys; }
  bool operator!=(const ChannelKeys& other) const { return m_keys != other.m_keys; }

private:
  Set m_keys;
};

}  // namespace data
