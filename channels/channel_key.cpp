/*
 * Edits channel selections in place; the copying intersection reuses the in-place one, so both
 * agree.
 */
#include "channels/channel_key.h"

#include <algorithm>
#include <iterator>

namespace data {

ChannelKeys& ChannelKeys::operator+=(const ChannelKey& key)
{
  m_keys.insert(key);
  return *this;
}

ChannelKeys& ChannelKeys::operator-=(const ChannelKey& key)
{
  m_keys.erase(key);
  return *this;
}

ChannelKeys& ChannelKeys::operator&=(const ChannelKeys& other)
{
  // Collected apart because the merge is still reading m_keys; both inputs must be in key order,
  // which the sets guarantee.
  Set kept;
  std::set_intersection(m_keys.begin(), m_keys.end(), other.m_keys.begin(), other.m_keys.end(),
                        std::inserter(kept, kept.end()));
  m_keys = std::move(kept);
  return *this;
}

ChannelKeys ChannelKeys::operator&(const ChannelKeys& other) const
{
  ChannelKeys result(*this);
  result &= other;
  return result;
}

}  // namespace data
