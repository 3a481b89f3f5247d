/*
 * Converts the scale from metres in 64 bits, so that 3000000 m clamps to 1000000 mm instead of
 * overflowing an int.
 */
#include "settings/general_properties.h"

#include <algorithm>
#include <cstdint>

int GeneralProperties::initial_scale_mm() const
{
  const int64_t mm = int64_t(initial_scale) * 1000;
  return int(std::clamp<int64_t>(mm, kMinScaleMm, kMaxScaleMm));
}
