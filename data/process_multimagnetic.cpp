#include "data/process_multimagnetic.h"

#include <algorithm>
#include <limits>

namespace data {

using quorvex_data_lib::Multimagnetic;

namespace {

const Multimagnetic::Channel* find_channel(const Multimagnetic* block,
                                           const Multimagnetic::Channel& like)
{
  if (!block)
    return nullptr;
  for (const auto& channel : block->channels)
    if (channel.ch_num == like.ch_num && channel.rail == like.rail)
      return &channel;
  return nullptr;
}

int32_t saturate(int64_t value)
{
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

const std::vector<int32_t>& ProcessMultimagnetic::kernel()
{
  // Eight taps of -1, four of -2, two each of -3, -4, 4 and 3, four of 2 and eight of 1.
  static const std::vector<int32_t> taps{-1, -1, -1, -1, -1, -1, -1, -1, -2, -2, -2,
                                         -2, -3, -3, -4, -4, 4,  4,  3,  3,  2,  2,
                                         2,  2,  1,  1,  1,  1,  1,  1,  1,  1};
  return taps;
}

void ProcessMultimagnetic::process(const std::vector<int32_t>& kernel, const Multimagnetic* prev,
                                   const Multimagnetic& cur, const Multimagnetic* next,
                                   Multimagnetic& out)
{
  out.channels.clear();
  out.channels.reserve(cur.channels.size());
  const int64_t taps = static_cast<int64_t>(kernel.size());
  // The kernel as runs of equal taps: the program's 32 taps are 8 runs, and a run costs one
  // product per sample over the prefix sums of the signal instead of one per tap.
  struct Run
  {
    int64_t value;
    int64_t begin;
    int64_t end;
  };
  std::vector<Run> runs;
  for (int64_t k = 0; k < taps;) {
    int64_t end = k + 1;
    while (end < taps && kernel[end] == kernel[k])
      ++end;
    if (kernel[k] != 0)
      runs.push_back({kernel[k], k, end});
    k = end;
  }
  std::vector<int64_t> sums;
  for (const auto& channel : cur.channels) {
    const std::vector<int32_t>& x = channel.data;
    const int64_t n = static_cast<int64_t>(x.size());
    out.channels.push_back(Multimagnetic::Channel{channel.ch_num, channel.rail,
                                                  channel.byte_per_sample, channel.step_mm, x});
    if (taps <= 2 || n < taps)
      continue;
    std::vector<int32_t>& y = out.channels.back().data;
    const Multimagnetic::Channel* before = find_channel(prev, channel);
    const Multimagnetic::Channel* after = find_channel(next, channel);
    const int64_t lead = (taps - 1) / 2;

    // Raw samples of the channel, borrowing from the neighbours (never their filtered output) or
    // repeating the block's own edge sample.
    auto v = [&](int64_t i) -> int64_t {
      if (i < 0) {
        if (before) {
          const int64_t j = static_cast<int64_t>(before->data.size()) + i;
          if (j >= 0)
            return before->data[j];
        }
        return x.front();
      }
      if (i >= n) {
        if (after) {
          const int64_t j = i - n;
          if (j < static_cast<int64_t>(after->data.size()))
            return after->data[j];
        }
        return x.back();
      }
      return x[i];
    };

    // sums[t]: the samples v(-lead) .. v(t - 1 - lead) added up, in 64 bits (32 taps over large
    // raw values overflow int32); output j is then the sum over the runs of value times the
    // samples under the run, sums[j + end] - sums[j + begin].
    const int64_t span = n + taps - 1;
    sums.resize(static_cast<size_t>(span + 1));
    sums[0] = 0;
    int64_t t = 0;
    for (; t < std::min(lead, span); ++t)
      sums[t + 1] = sums[t] + v(t - lead);
    for (; t < std::min(lead + n, span); ++t)
      sums[t + 1] = sums[t] + x[t - lead];
    for (; t < span; ++t)
      sums[t + 1] = sums[t] + v(t - lead);
    const int64_t* s = sums.data();
    for (int64_t j = 0; j < n; ++j) {
      int64_t sum = 0;
      for (const Run& r : runs)
        sum += r.value * (s[j + r.end] - s[j + r.begin]);
      y[j] = saturate(sum);
    }
  }
}

}  // namespace data
