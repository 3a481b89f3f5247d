#pragma once

// The rounding rule that the echo raster (EchoRaster) and the echo instances folded by EchoMerger
// share: a pixel is covered by a span when its centre, k + 0.5, lies strictly inside the span,
// and which pixels those are is certain only when each edge lies clear of a centre by the
// renderer's sub-pixel margin. Both must decide alike, or an echo drawn by one differs by a
// pixel from the same echo drawn by the other.

#include <cmath>

namespace data_draw {

// Whether v lies at least `margin` away from every integer; then floor(v) is certain.
inline bool clear_of_integers(double v, double margin)
{
  const double f = v - std::floor(v);
  return f > margin && f < 1.0 - margin;
}

// The first pixel whose centre lies above `low`.
inline double first_centre_above(double low)
{
  return std::floor(low - 0.5) + 1;
}

// The last pixel whose centre lies below `high`.
inline double last_centre_below(double high)
{
  return std::floor(high - 0.5);
}

}  // namespace data_draw
