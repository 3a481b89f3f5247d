#pragma once

#include <string>
#include <utility>

#include "channels/channel.h"
#include "channels/channel_key.h"
#include "quorvex_data_lib/records.h"

namespace test_support {

// The one way tests describe a channel: its key, then only the fields the test is about; every
// other field keeps the protocol record's zero (type UNKNOWN, no name, delays 0..0). It becomes
// the client's record (quorvex_data_lib::ChannelInfo: Data::Offline, data::Channels) or the
// model's description (data::Channel, with its display text "<rail>:<name>"), wherever either is
// expected:
//   offline.info.channels = {ChannelBuilder(1, 2).name("N2").ultrasound(0, 100).alpha(70)};
class ChannelBuilder
{
public:
  ChannelBuilder(int rail, int num)
  {
    m_info.rail = rail;
    m_info.num = num;
  }
  explicit ChannelBuilder(const data::ChannelKey& key) : ChannelBuilder(key.rail, key.num) {}

  ChannelBuilder& name(std::string name)
  {
    m_info.name = std::move(name);
    return *this;
  }
  ChannelBuilder& type(int type)
  {
    m_info.type = type;
    return *this;
  }
  ChannelBuilder& delays(int delay_min, int delay_max)
  {
    m_info.delay_min = delay_min;
    m_info.delay_max = delay_max;
    return *this;
  }
  // An echo channel (AMPL_DELAY) over the delays delay_min..delay_max, in microseconds.
  ChannelBuilder& ultrasound(int delay_min, int delay_max)
  {
    return type(data::Channel::AMPL_DELAY).delays(delay_min, delay_max);
  }
  ChannelBuilder& alpha(int alpha)
  {
    m_info.alpha = alpha;
    return *this;
  }
  ChannelBuilder& gamma(int gamma)
  {
    m_info.gamma = gamma;
    return *this;
  }
  ChannelBuilder& trend(int trend)
  {
    m_info.trend = trend;
    return *this;
  }
  ChannelBuilder& area(int area_num)
  {
    m_info.area_num = area_num;
    return *this;
  }
  // The passport's default shifts, in mm: regular and of its group.
  ChannelBuilder& shifts(int shift, int shift_group)
  {
    m_info.shift = shift;
    m_info.shift_group = shift_group;
    return *this;
  }
  // The fixed delays added to every echo delay, in microseconds.
  ChannelBuilder& offsets(int pep_delay, int const_delay)
  {
    m_info.pep_delay = pep_delay;
    m_info.const_delay = const_delay;
    return *this;
  }
  ChannelBuilder& ku(int ku)
  {
    m_info.ku = ku;
    return *this;
  }

  const quorvex_data_lib::ChannelInfo& info() const { return m_info; }
  data::Channel channel() const { return data::Channel(m_info); }
  operator quorvex_data_lib::ChannelInfo() const { return m_info; }
  operator data::Channel() const { return channel(); }

private:
  quorvex_data_lib::ChannelInfo m_info;
};

}  // namespace test_support
