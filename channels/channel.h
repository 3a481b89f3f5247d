#pragma once

#include <cstdint>
#include <string>

#include "channels/channel_key.h"
#include "channels/orientation.h"

namespace quorvex_data_lib {
struct ChannelInfo;
}

namespace data {

// One channel's description: the sixteen fields of the protocol's channel record, in their order,
// followed by the display text "{}:{}" of rail and name (rail 2, name N1: "2:N1").
struct Channel
{
  // The protocol's channel types.
  enum Type : int32_t
  {
    UNKNOWN = 0,
    AMPL_DELAY = 1,
    GROUND = 2,
    MAGNETIC = 3,
    MULTIMAGNETIC = 4,
  };

  int32_t rail = 0;
  int32_t num = 0;
  int32_t alpha = 0;
  int32_t shift = 0;  // default regular coordinate shift, mm
  std::string name;
  int32_t delay_min = 0;
  int32_t delay_max = 0;
  int32_t gamma = 0;
  int32_t trend = 0;  // only its sign counts, see get_trend
  int32_t type = UNKNOWN;
  int32_t ampl_max = 0;
  int32_t area_num = 0;
  int32_t shift_group = 0;  // default group shift, mm
  int32_t pep_delay = 0;
  int32_t const_delay = 0;
  int32_t ku = 0;
  std::string display_name;  // "{}:{}" of rail and name

  Channel() = default;
  // Copies every field of the record and formats the display text.
  explicit Channel(const quorvex_data_lib::ChannelInfo& info);

  ChannelKey key() const { return ChannelKey{rail, num}; }
  bool operator<(const Channel& other) const { return key() < other.key(); }

  // The oriented trend: the sign of `trend` under orientation 1, its negation under orientation 0;
  // 0 for a trend of 0 or any other orientation value. +1 is forward, -1 backward.
  int get_trend(EOrientation orientation) const;
  // True for the continuous types MAGNETIC and MULTIMAGNETIC.
  bool is_continues() const { return type == MAGNETIC || type == MULTIMAGNETIC; }
};

}  // namespace data
