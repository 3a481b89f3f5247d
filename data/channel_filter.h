#pragma once

#include <cstdint>

#include "channels/channel.h"
#include "channels/channel_key.h"
#include "channels/channels.h"
#include "channels/orientation.h"

namespace channel_filter {

// Which rails pass: 0 all, 1 the left rail only, 2 every other rail; other values: all.
enum RailFilter : int
{
  eRailAll = 0,
  eRailLeft = 1,
  eRailRight = 2,
};

// Which oriented trends pass: 0 all, 1 not backward (-1), 2 not forward (+1); other values: all.
enum TrendFilter : int
{
  eTrendAll = 0,
  eTrendForward = 1,
  eTrendBackward = 2,
};

// Decides which channels of the open recording are visible, by rail and by oriented trend.
// Holds a non-owning pointer to the channel list: the caller keeps it alive while set.
class ChannelFilter
{
public:
  ChannelFilter() = default;

  // `channels` may be null (no recording).
  void SetChannels(const data::Channels* channels, int32_t left_rail);
  void SetRailFilter(RailFilter filter) { m_rail_filter = filter; }
  void SetTrendFilter(TrendFilter filter) { m_trend_filter = filter; }

  // Keys of every channel passing both filters under the orientation; empty with no list.
  data::ChannelKeys GetKeys(data::EOrientation orientation) const;
  bool check(const data::Channel& channel, data::EOrientation orientation) const;

private:
  const data::Channels* m_channels = nullptr;
  int32_t m_left_rail = 0;
  RailFilter m_rail_filter = eRailAll;
  TrendFilter m_trend_filter = eTrendAll;
};

}  // namespace channel_filter
