#pragma once

#include <benchmark/benchmark.h>

#include "data/data.h"

namespace bench_support {

// Extracts the A-scans of the first state.range(0) ultrasound channels of `data` once an
// iteration, at coordinates from 2000 mm on in steps of 7 mm, back to 2000 mm past `last`; the
// blocks of [0, last] should be cached so that only the extraction is measured.
void SweepAscanExtraction(benchmark::State& state, Data& data, int last);

}  // namespace bench_support
