#pragma once

namespace data {

// The wagon orientation of the open recording: 0 "Generator", 1 "Boiler". It flips the sign of
// every channel's trend and decides the sign of the coordinate shifts.
enum EOrientation : int
{
  eGenerator = 0,
  eBoiler = 1,
};

}  // namespace data
