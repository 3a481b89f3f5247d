#pragma once

// The range checks of the reply conversions: a value that does not fit the record's field is
// refused with "Value exceeds limit: V on NAME" rather than wrapped.

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace quorvex_data_lib {

[[noreturn]] inline void throw_exceeds(int64_t value, const char* name)
{
  throw std::out_of_range(fmt::format("Value exceeds limit: {} on {}", value, name));
}

inline int16_t checked_int16(int32_t value, const char* name)
{
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    throw_exceeds(value, name);
  return static_cast<int16_t>(value);
}

// Block start plus a relative coordinate (an offset, or a count of steps). The sum can leave the
// int32 range near the ends of it; such a reply is refused rather than wrapped.
inline int32_t absolute_coord(int32_t start, int64_t relative, const char* name)
{
  const int64_t sum = int64_t{start} + relative;
  if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max())
    throw_exceeds(sum, name);
  return static_cast<int32_t>(sum);
}

}  // namespace quorvex_data_lib
