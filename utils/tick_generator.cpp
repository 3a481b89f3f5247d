/*
 * Computes ruler ticks in three stages: reject ranges that get no ticks, pick the smallest step
 * whose ticks keep the asked pixel distance, then walk the multiples of that step. A descending
 * range is negated so that the walk runs upward, and the sign is put back when values and
 * positions are computed. The int overload forwards to the double one.
 */
#include "utils/tick_generator.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Round half away from zero.
double round_away(double v)
{
  return std::round(v);
}

bool fits_int(double v)
{
  return v >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
         v <= static_cast<double>(std::numeric_limits<int32_t>::max());
}

// More ticks than this cannot be told apart on any screen; the cap keeps a huge axis finite.
constexpr int64_t kMaxTicks = 1 << 20;

}  // namespace

std::vector<TickGenerator::Tick> TickGenerator::get_tics(double a, double b, int min_step,
                                                         int length)
{
  std::vector<Tick> ticks;
  if (!std::isfinite(a) || !std::isfinite(b) || length < 1 || min_step < 1)
    return ticks;
  if (std::fabs(a - b) < 1.0 && length >= min_step)
    return ticks;
  if (a == b)
    return ticks;

  double lo = a, hi = b, sign = 1.0;
  if (!(b > a)) {
    lo = -a;
    hi = -b;
    sign = -1.0;
  }
  // The range in whole units, wide enough for ends far beyond int.
  const double range_d = std::fabs(round_away(b - a));
  if (range_d > 9.0e18)
    return ticks;
  const int64_t range = static_cast<int64_t>(range_d);

  int64_t step = 1;
  int64_t major = 5;
  // For 0..100 over 500 pixels with min_step 10, step 1 would need more than 1000 pixels; step 5
  // needs more than 20 * 10 = 200, so the step is 5 and majors fall on multiples of 10.
  if (!(static_cast<double>(length) > static_cast<double>(range) * min_step)) {
    for (int64_t v = 1;; v *= 10) {
      if (static_cast<double>(length) > static_cast<double>(range / (5 * v)) * min_step) {
        step = 5 * v;
        major = 10 * v;
        break;
      }
      if (static_cast<double>(length) > static_cast<double>(range / (10 * v)) * min_step) {
        step = 10 * v;
        major = 50 * v;
        break;
      }
      // range / (10 v) reaches 0 long before v overflows, and length >= 1 then wins.
      if (v > std::numeric_limits<int64_t>::max() / 100)
        return ticks;
    }
  }

  const double step_d = static_cast<double>(step);
  // Rounded down to a multiple of the step, so it may lie before the range: lo = 7 with step 5
  // gives 5, which the loop skips.
  const double first = std::floor(lo / step_d) * step_d;
  const double count = std::floor((hi - first) / step_d) + 1.0;
  if (!(count <= static_cast<double>(kMaxTicks)))
    return ticks;
  for (int64_t i = 0; i < static_cast<int64_t>(count); ++i) {
    const double u = first + static_cast<double>(i) * step_d;
    if (u > hi)
      break;
    if (u < lo)
      continue;
    const double value = round_away(sign * u);
    // Maps a to 0 and b to length; in a descending range both differences are negative, so
    // positions still grow.
    const double pos = round_away((sign * u - a) * length / (b - a));
    if (!fits_int(value) || !fits_int(pos))
      continue;
    const auto v = static_cast<int64_t>(value);
    ticks.push_back(Tick{static_cast<int32_t>(v), static_cast<int32_t>(pos), v % major == 0});
  }
  if (ticks.size() == 1)
    ticks.front().major = true;
  return ticks;
}

std::vector<TickGenerator::Tick> TickGenerator::get_tics(int a, int b, int min_step, int length)
{
  return get_tics(static_cast<double>(a), static_cast<double>(b), min_step, length);
}
