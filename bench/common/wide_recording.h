#pragma once

#include <memory>

#include "data/data.h"

namespace bench_support {

// A recording held in memory (no server): `channels` ultrasound channels, alternately on rails 1
// and 2, over [0, 100000) mm in blocks of 1000 mm; each channel has 70 coordinates of 20-echo
// A-scans a block (about 1400 samples, the density of the standard sample). The blocks of
// [0, cached_to] are loaded before it is returned.
std::unique_ptr<Data> WideUltrasoundRecording(int channels, int cached_to);

}  // namespace bench_support
