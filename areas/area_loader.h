#pragma once

#include <string>

namespace data {
class Channels;
}

namespace areas {

class Calc;

// Builds the default band layout of a recording: one band per rail and area number (weight 1),
// the first rail's bands above the central line and the other rails' below it, the line 20 px high
// and shown. Channels with a negative area number are in no band; with none left the layout is
// empty (no line either).
class AreaLoader
{
public:
  // The scheme name does not influence the result.
  static void load(const std::string& scheme, const data::Channels& channels, Calc& calc);
};

}  // namespace areas
