#pragma once

#include <cstdint>
#include <vector>

#include "quorvex_data_lib/records.h"

namespace data {

// The multimagnetic filter: a correlation of every channel's samples with an integer kernel
// (output j = sum over k of kernel[k] * v(j - (K-1)/2 + k)), accumulated in 64 bits and saturated
// to int32. Near the block edges v borrows the raw samples of the same channel (same rail and
// ch_num) of the previous and the next block, and repeats the block's own first or last sample
// where there is nothing to borrow. Channels with fewer samples than taps, or a kernel of 2 taps
// or less, are copied unfiltered.
class ProcessMultimagnetic
{
public:
  // `prev` and `next` may be null. `out` is emptied and receives one channel per channel of `cur`,
  // in its order, with as many samples.
  static void process(const std::vector<int32_t>& kernel,
                      const quorvex_data_lib::Multimagnetic* prev,
                      const quorvex_data_lib::Multimagnetic& cur,
                      const quorvex_data_lib::Multimagnetic* next,
                      quorvex_data_lib::Multimagnetic& out);

  // The 32 taps of the program's step-to-peak kernel: -1 x8, -2 x4, -3 x2, -4 x2, 4 x2, 3 x2,
  // 2 x4, 1 x8 (sum 0, positive half 30).
  static const std::vector<int32_t>& kernel();
};

}  // namespace data
