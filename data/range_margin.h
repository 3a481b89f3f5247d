#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

namespace data {

// (from - margin, to + margin) computed in 64 bits and clamped to the int32 range, so that shifts
// near the int limits (INT_MIN from a hand-edited file included) cannot wrap around.
inline std::pair<int32_t, int32_t> WidenRange(int32_t from, int32_t to, int64_t margin)
{
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  return {static_cast<int32_t>(std::clamp<int64_t>(int64_t{from} - margin, lo, hi)),
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{to} + margin, lo, hi))};
}

// The value saturated to the int32 range.
inline int32_t ClampInt32(int64_t value)
{
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// |value| without the overflow of abs(INT_MIN).
inline int64_t AbsWide(int32_t value)
{
  return std::llabs(static_cast<int64_t>(value));
}

}  // namespace data
