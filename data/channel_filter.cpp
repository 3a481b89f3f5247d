/*
 * Picks channel keys by two independent tests, rail and oriented trend, and a channel must pass
 * both.
 */
#include "data/channel_filter.h"

namespace channel_filter {

void ChannelFilter::SetChannels(const data::Channels* channels, int32_t left_rail)
{
  m_channels = channels;
  m_left_rail = left_rail;
}

bool ChannelFilter::check(const data::Channel& channel, data::EOrientation orientation) const
{
  if (m_rail_filter == eRailLeft && channel.rail != m_left_rail)
    return false;
  if (m_rail_filter == eRailRight && channel.rail == m_left_rail)
    return false;
  // Each direction rejects only its opposite, so a trend of 0 passes forward and backward alike;
  // the same channel may change sides with the orientation.
  const int trend = channel.get_trend(orientation);
  if (m_trend_filter == eTrendForward && trend == -1)
    return false;
  if (m_trend_filter == eTrendBackward && trend == 1)
    return false;
  return true;
}

data::ChannelKeys ChannelFilter::GetKeys(data::EOrientation orientation) const
{
  data::ChannelKeys keys;
  if (!m_channels)
    return keys;
  for (const auto& channel : m_channels->items())
    if (check(channel, orientation))
      keys += channel.key();
  return keys;
}

}  // namespace channel_filter
