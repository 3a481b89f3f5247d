/*
 * Copies a protocol record into a channel and derives the oriented trend from it. The raw trend is
 * stored as received and reduced to a sign at each request.
 */
#include "channels/channel.h"

#include <fmt/format.h>

#include "quorvex_data_lib/records.h"

namespace data {

Channel::Channel(const quorvex_data_lib::ChannelInfo& info)
    : rail(info.rail), num(info.num), alpha(info.alpha), shift(info.shift), name(info.name),
      delay_min(info.delay_min), delay_max(info.delay_max), gamma(info.gamma), trend(info.trend),
      type(info.type), ampl_max(info.ampl_max), area_num(info.area_num),
      shift_group(info.shift_group), pep_delay(info.pep_delay), const_delay(info.const_delay),
      ku(info.ku), display_name(fmt::format("{}:{}", info.rail, info.name))
{}

int Channel::get_trend(EOrientation orientation) const
{
  // Gives 1, 0 or -1: a trend of -5 becomes -1, which orientation 0 then turns into 1.
  const int sign = (trend > 0) - (trend < 0);
  switch (static_cast<int>(orientation)) {
  case 1:
    return sign;
  case 0:
    return -sign;
  default:
    return 0;
  }
}

}  // namespace data
