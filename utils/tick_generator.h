#pragma once

#include <cstdint>
#include <vector>

// Turns a value range shown along a pixel axis into labelled ticks. The tick record is the
// common currency of every ruler: the A-scan plot, the lens view and the depth-ruler script
// all hand their ticks over as std::vector<TickGenerator::Tick>.
//
// Pure arithmetic, no state; any thread.
class TickGenerator
{
public:
  struct Tick
  {
    int32_t value = 0;   // the number written at the tick, in axis units
    int32_t pos = 0;     // pixels from the end of the axis where the range starts
    bool major = false;  // true: a labelled tick

    bool operator==(const Tick&) const = default;
  };

  // Ticks for the values a..b laid along `length` pixels, at least `min_step` pixels apart. The
  // step is the first of 1, 5, 10, 50, 100, ... that fits; majors fall on the next step up (5,
  // 10, 50, 100, ...); a tick's pos counts from the a end, so passing the larger value first runs
  // the axis downward or leftward. A lone tick is always major.
  // Degenerate input gives an empty list, never a hang: a length below 1, a = b, a non-finite
  // end, a non-positive min_step. Values and positions beyond the int range are dropped.
  static std::vector<Tick> get_tics(double a, double b, int min_step, int length);
  static std::vector<Tick> get_tics(int a, int b, int min_step, int length);
};
