#pragma once

#include "areas/calc.h"

class Data;
class DrawDataWidget;

namespace bench_support {

// Attaches `data` to `view` with the band layout of its scheme, the default drawing parameters
// and every channel visible. Returns the band layout as loaded (the view keeps a copy fitted to
// its height).
areas::Calc ShowRecording(DrawDataWidget& view, Data& data);

}  // namespace bench_support
