#pragma once

#include <cstdint>

// Turns a value range shown along a pixel axis into labelled ticks. The tick record is the
// common currency of every ruler: the A-scan plot, the lens view and the depth-ruler script
// all hand their ticks over as std::vector<TickGenerator::Tick>.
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
};
