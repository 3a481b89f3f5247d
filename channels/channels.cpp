/*
 * Keeps channels in a vector sorted by key and finds them by binary search. Both constructors
 * sort, since get depends on that order.
 */
#include "channels/channels.h"

#include <algorithm>

#include "quorvex_data_lib/records.h"

namespace data {

Channels::Channels(const quorvex_data_lib::DataInfo& info)
{
  m_items.reserve(info.channels.size());
  for (const auto& record : info.channels)
    m_items.emplace_back(record);
  std::sort(m_items.begin(), m_items.end());
}

Channels::Channels(std::vector<Channel> channels) : m_items(std::move(channels))
{
  std::sort(m_items.begin(), m_items.end());
}

ChannelKeys Channels::keys() const
{
  ChannelKeys result;
  // Channels sharing a key collapse into one here, so the result can be smaller than the list.
  for (const auto& channel : m_items)
    result += channel.key();
  return result;
}

const Channel* Channels::get(const ChannelKey& key) const
{
  auto it = std::lower_bound(
      m_items.begin(), m_items.end(), key,
      [](const Channel& channel, const ChannelKey& k) { return channel.key() < k; });
  // The search stops at the first key not below the wanted one: with (0,1) and (0,3) present,
  // (0,2) lands on (0,3) and must give null.
  if (it == m_items.end() || it->key() != key)
    return nullptr;
  return &*it;
}

int Channels::get_trend(const ChannelKey& key, EOrientation orientation) const
{
  const Channel* channel = get(key);
  return channel ? channel->get_trend(orientation) : 0;
}

}  // namespace data
