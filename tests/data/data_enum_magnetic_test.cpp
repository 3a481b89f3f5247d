/*
 * Checks the filter applied to multimagnetic samples and the walker that feeds it with blocks of a
 * recording. ProcessMultimagnetic convolves each channel with a kernel, borrowing samples from the
 * same channel in the previous and next block. EnumMagneticData widens the requested range by a
 * shift margin, walks the blocks within the recording, groups their channels and hands them to a
 * callback, filtered on request. The filter is first tested alone on hand-made blocks, then
 * through the walker, where recorded loads show which neighbours were fetched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <vector>

#include "data/enum_magnetic_data.h"
#include "data/fixture.h"
#include "support/channel_builder.h"
#include "data/process_multimagnetic.h"

namespace {

using test_support::ChannelBuilder;

using data::EnumMagneticData;
using data::ProcessMultimagnetic;
using quorvex_data_lib::Multimagnetic;

// The channel number comes before the rail in this aggregate, the reverse of ChannelKey and
// ChannelBuilder, so swapping the two would compile and build another channel.
Multimagnetic One(std::vector<int32_t> samples, int rail = 1, int num = 30)
{
  Multimagnetic m;
  m.channels.push_back(Multimagnetic::Channel{num, rail, 2, 1, std::move(samples)});
  return m;
}

// A null prev or next stands for a missing neighbour block. Only the first output channel is
// returned, and at() throws if the filter produced none.
std::vector<int32_t> Filter(const Multimagnetic* prev, const Multimagnetic& cur,
                            const Multimagnetic* next)
{
  Multimagnetic out;
  ProcessMultimagnetic::process(ProcessMultimagnetic::kernel(), prev, cur, next, out);
  EXPECT_EQ(out.channels.size(), cur.channels.size());
  return out.channels.at(0).data;
}

TEST(MultimagneticFilterTest, KernelShape)
{
  const auto& k = ProcessMultimagnetic::kernel();
  ASSERT_EQ(k.size(), 32u);
  // The taps sum to zero, so a constant signal filters to 0. The upper half sums to 30 and the
  // lower half to -30, which makes 30 the response at a unit step.
  EXPECT_EQ(std::accumulate(k.begin(), k.end(), 0), 0);
  EXPECT_EQ(std::accumulate(k.begin() + 16, k.end(), 0), 30);
  EXPECT_EQ(k.front(), -1);
  EXPECT_EQ(k[15], -4);
  EXPECT_EQ(k[16], 4);
  EXPECT_EQ(k.back(), 1);
}

TEST(MultimagneticFilterTest, StepResponse)
{
  // A step from 0 to 1 at index a = 40, continued by both neighbours.
  const int a = 40;
  std::vector<int32_t> x(80, 0);
  std::fill(x.begin() + a, x.end(), 1);
  const auto prev = One(std::vector<int32_t>(40, 0));
  const auto next = One(std::vector<int32_t>(40, 1));
  const auto y = Filter(&prev, One(x), &next);
  ASSERT_EQ(y.size(), x.size());
  // Output j sums k[t] * x[j - 15 + t]. At j = 39 the ones start at tap 16, so the upper half
  // gives 30. At j = 38 they start at tap 17, losing k[16] = 4, which leaves 26; at j = 40 they
  // start at tap 15, adding k[15] = -4, again 26.
  EXPECT_EQ(y[a - 1], 30);
  EXPECT_EQ(y[a - 2], 26);
  EXPECT_EQ(y[a], 26);
  EXPECT_EQ(y[a - 3], 22);
  EXPECT_EQ(y[a + 1], 22);
  // Up to j = 23 the window ends at j + 16 = 39 and sees only zeros; from j = 55 it begins at j -
  // 15 = 40 and sees only ones. Both give 0.
  for (int j = 0; j <= a - 17; ++j)
    EXPECT_EQ(y[j], 0) << j;
  for (int j = a + 15; j < 80; ++j)
    EXPECT_EQ(y[j], 0) << j;
}

TEST(MultimagneticFilterTest, ConstantSignalFiltersToZero)
{
  // 32 samples is the shortest length that the 32-tap kernel filters, so the zeros come from the
  // sum and not from passing the data through.
  const auto flat = One(std::vector<int32_t>(32, 7));
  for (int32_t v : Filter(&flat, flat, &flat))
    EXPECT_EQ(v, 0);
}

TEST(MultimagneticFilterTest, EdgesBorrowRawNeighbourSamples)
{
  // 32 samples: position 15 uses only its own samples, 0..14 reach back, 16..31 reach forward.
  std::vector<int32_t> x(32);
  std::iota(x.begin(), x.end(), 100);
  const auto cur = One(x);
  const auto& k = ProcessMultimagnetic::kernel();
  std::vector<int32_t> before(15);
  std::iota(before.begin(), before.end(), -50);  // exactly 15 samples: all used by position 0
  std::vector<int32_t> after(20);
  std::iota(after.begin(), after.end(), 500);
  const auto prev = One(before);
  const auto next = One(after);
  const auto y = Filter(&prev, cur, &next);

  // Recomputes one output directly. Index -1 is the last sample of the previous block and index 32
  // the first of the next. Position 0 with tap 0 reads i = -15, which is before[0] = -50; position
  // 31 with tap 31 reads i = 47, which is after[15] = 515. Without a neighbour sample the nearest
  // edge sample is repeated.
  auto expected = [&](int j, bool with_prev, bool with_next) {
    int64_t sum = 0;
    for (int t = 0; t < 32; ++t) {
      const int i = j - 15 + t;
      int64_t v;
      if (i < 0)
        v = with_prev && 15 + i >= 0 ? before[15 + i] : x.front();
      else if (i >= 32)
        v = with_next && i - 32 < 20 ? after[i - 32] : x.back();
      else
        v = x[i];
      sum += int64_t{k[t]} * v;
    }
    return sum;
  };
  for (int j = 0; j < 32; ++j)
    EXPECT_EQ(y[j], expected(j, true, true)) << j;
  EXPECT_EQ(y[15], expected(15, false, false));

  // No neighbours (first block of a recording): the edge samples repeat.
  const auto alone = Filter(nullptr, cur, nullptr);
  for (int j = 0; j < 32; ++j)
    EXPECT_EQ(alone[j], expected(j, false, false)) << j;

  // A neighbour without the channel (other rail) counts as absent.
  const auto other_rail = One(before, 2);
  EXPECT_EQ(Filter(&other_rail, cur, nullptr), alone);
}

TEST(MultimagneticFilterTest, ShortChannelsPassUnfiltered)
{
  const std::vector<int32_t> x{1, 2, 3, 50, 5};
  EXPECT_EQ(Filter(nullptr, One(x), nullptr), x);
  // One sample short of the kernel length. The lone 9 would spread over its surroundings if the
  // filter ran, so equality proves that it did not.
  std::vector<int32_t> x31(31, 0);
  x31[10] = 9;
  EXPECT_EQ(Filter(nullptr, One(x31), nullptr), x31);
}

TEST(MultimagneticFilterTest, LargeValuesDoNotOverflow)
{
  // A step between the int32 extremes: the 64-bit sum saturates instead of wrapping.
  std::vector<int32_t> x(64, INT_MIN);
  std::fill(x.begin() + 32, x.end(), INT_MAX);
  const auto y = Filter(nullptr, One(x), nullptr);
  // At position 31 the lower taps meet INT_MIN and the upper ones INT_MAX, about 30 * 2^32 in
  // total, so the result is held at INT_MAX. At position 0 the whole window holds INT_MIN and the
  // zero-sum kernel gives exactly 0.
  EXPECT_EQ(y[31], INT_MAX);
  EXPECT_EQ(y[0], 0);
  for (int32_t v : y)
    EXPECT_GE(v, 0);

  std::vector<int32_t> small(64, 0);
  std::fill(small.begin() + 32, small.end(), 100000000);  // 30 * 1e8 exceeds int32
  EXPECT_EQ(Filter(nullptr, One(small), nullptr)[31], INT_MAX);
}

// The filter against the formula summed tap by tap: random kernels (runs of equal taps, zero
// taps, no runs at all), random signals and neighbours that are longer, shorter, absent or of
// another channel, several channels in one block.
TEST(MultimagneticFilterTest, EqualsTheTapByTapSum)
{
  // The fixed seed feeds the same engine sequence on each run, and the failure message names the
  // round and channel.
  std::mt19937 rng(5);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 200; ++round) {
    std::vector<int32_t> kernel(pick(3, 40));
    // After the first tap, two times out of three the previous tap is repeated, which produces the
    // runs of equal taps.
    for (size_t k = 0; k < kernel.size(); ++k)
      kernel[k] = k > 0 && pick(0, 2) > 0 ? kernel[k - 1] : pick(-5, 5);
    auto signal = [&](int size) {
      std::vector<int32_t> v(size);
      for (auto& value : v)
        value = pick(0, 9) == 0 ? pick(INT_MIN / 64, INT_MAX / 64) : pick(-300, 300);
      return v;
    };
    Multimagnetic cur;
    for (int c = pick(1, 3); c > 0; --c)
      cur.channels.push_back({30 + c, 1, 2, 5, signal(pick(0, 120))});
    Multimagnetic prev;
    Multimagnetic next;
    for (const auto& ch : cur.channels) {
      // A neighbour channel is sometimes left out and sometimes put on rail 2. In both cases the
      // search below finds no match and the edge samples have to be repeated.
      if (pick(0, 3) > 0)
        prev.channels.push_back({ch.ch_num, pick(0, 4) > 0 ? 1 : 2, 2, 5, signal(pick(0, 60))});
      if (pick(0, 3) > 0)
        next.channels.push_back({ch.ch_num, pick(0, 4) > 0 ? 1 : 2, 2, 5, signal(pick(0, 60))});
    }
    const bool with_prev = pick(0, 3) > 0;
    const bool with_next = pick(0, 3) > 0;
    Multimagnetic out;
    ProcessMultimagnetic::process(kernel, with_prev ? &prev : nullptr, cur,
                                  with_next ? &next : nullptr, out);
    ASSERT_EQ(out.channels.size(), cur.channels.size());
    for (size_t c = 0; c < cur.channels.size(); ++c) {
      const auto& x = cur.channels[c].data;
      const int n = static_cast<int>(x.size());
      auto neighbour = [&](const Multimagnetic& m, bool present) -> const std::vector<int32_t>* {
        if (!present)
          return nullptr;
        for (const auto& ch : m.channels)
          if (ch.ch_num == cur.channels[c].ch_num && ch.rail == 1)
            return &ch.data;
        return nullptr;
      };
      const auto* before = neighbour(prev, with_prev);
      const auto* after = neighbour(next, with_next);
      const int taps = static_cast<int>(kernel.size());
      // The window reaches (taps - 1) / 2 samples back, so an even kernel looks one sample further
      // forward: 32 taps give 15 back and 16 forward, 3 taps give 1 and 1.
      const int lead = (taps - 1) / 2;
      std::vector<int32_t> expected = x;
      // Shorter signals, empty ones included, stay equal to the input. This also keeps x.front()
      // and x.back() from being called on an empty vector.
      if (n >= taps)
        for (int j = 0; j < n; ++j) {
          int64_t sum = 0;
          for (int k = 0; k < taps; ++k) {
            const int i = j - lead + k;
            int64_t v = 0;
            // The size is cast to int before adding the negative i; in unsigned arithmetic the sum
            // could not be negative and the test would always pass.
            if (i < 0)
              v = before && int(before->size()) + i >= 0 ? (*before)[before->size() + i]
                                                         : x.front();
            else if (i >= n)
              v = after && i - n < int(after->size()) ? (*after)[i - n] : x.back();
            else
              v = x[i];
            sum += int64_t{kernel[k]} * v;
          }
          expected[j] = static_cast<int32_t>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
        }
      ASSERT_EQ(out.channels[c].data, expected) << "round " << round << " channel " << c;
    }
  }
}

TEST(EnumMagneticTest, MarginFromChannel30Entries)
{
  data_test::OfflineRecording rec({ChannelBuilder(1, 30).type(data::Channel::MULTIMAGNETIC)}, 1000,
                                  true);
  EnumMagneticData walker(*rec.data);
  // The margin is the largest absolute shift among entries with channel number 30, on whichever
  // rail: max(120, 80) = 120, hence 880..2120. The 500 of channel 5 is ignored.
  walker.SetCoord(1000, 2000, shifts::Values{{{1, 30}, -120}, {{2, 30}, 80}, {{1, 5}, 500}});
  EXPECT_EQ(*walker.range(), (std::pair<int32_t, int32_t>{880, 2120}));
  walker.SetCoord(1000, 2000, shifts::Values{{{1, 5}, 500}});
  EXPECT_EQ(*walker.range(), (std::pair<int32_t, int32_t>{1000, 2000}));
  // The absolute value of INT_MIN is 2147483648, one more than an int32 holds. The lower end lands
  // exactly on INT_MIN and the upper end is cut to INT_MAX.
  walker.SetCoord(0, 0, shifts::Values{{{1, 30}, INT_MIN}});
  EXPECT_EQ(*walker.range(), (std::pair<int32_t, int32_t>{INT_MIN, INT_MAX}));
}

// The walk keeps to the recording's blocks (0..10000) however far the channel-30 shift reaches.
TEST(EnumMagneticTest, WalkKeepsToTheRecordingWhateverTheShift)
{
  for (const int shift : {1'000'000'000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(shift);
    data_test::OfflineRecording rec({ChannelBuilder(1, 30).type(data::Channel::MULTIMAGNETIC)},
                                    1000, true);
    EnumMagneticData walker(*rec.data);
    walker.SetCoord(3000, 4000, shifts::Values{{{1, 30}, shift}});
    walker.EnumData(false, true, [](auto&&...) {});
    ASSERT_FALSE(rec.loads.empty());
    EXPECT_EQ(rec.loads.front().first, 0);
    EXPECT_EQ(rec.loads.back().first, 10000);
    // Blocks 0, 1000 and so on up to 10000 make eleven; the last one is included because it holds
    // the end coordinate 10000.
    EXPECT_EQ(rec.loads.size(), 11u);
  }
}

TEST(EnumMagneticTest, GroupsSortedByRailOrChannel)
{
  data_test::OfflineRecording rec({ChannelBuilder(1, 30).type(data::Channel::MULTIMAGNETIC)}, 1000);
  auto& channels = rec.block(0).multimagnetic.channels;
  // Given out of order, and with rail 2, channel 1 twice, to show that the walker sorts the
  // entries and keeps duplicates together in one group.
  channels = {{5, 2, 2, 1, {1}}, {3, 1, 2, 1, {2}}, {1, 2, 2, 1, {3}}, {1, 2, 2, 1, {4}}};
  rec.block(1000);  // no multimagnetic channels: no call
  for (bool by_rail : {true, false}) {
    EnumMagneticData walker(*rec.data);
    int calls_before = 0;
    // Without SetCoord there is no range yet, so the walk makes no calls.
    walker.EnumData(false, by_rail, [&](auto&&...) { ++calls_before; });
    EXPECT_EQ(calls_before, 0);
    walker.SetCoord(0, 1500, {});
    std::vector<std::vector<std::pair<int, int>>> groups;
    walker.EnumData(false, by_rail,
                    [&](int32_t start, int32_t len, data::EnumMagneticData::Span span) {
                      EXPECT_EQ(start, 0);
                      EXPECT_EQ(len, 1000);
                      groups.emplace_back();
                      for (const auto& c : span)
                        groups.back().emplace_back(c.rail, c.ch_num);
                    });
    // By rail there is one call per rail, with channels in ascending order inside it. Otherwise
    // there is one call per rail and channel pair, so channel 5 of rail 2 gets its own.
    if (by_rail)
      EXPECT_EQ(groups, (std::vector<std::vector<std::pair<int, int>>>{{{1, 3}},
                                                                       {{2, 1}, {2, 1}, {2, 5}}}));
    else
      EXPECT_EQ(groups, (std::vector<std::vector<std::pair<int, int>>>{
                            {{1, 3}}, {{2, 1}, {2, 1}}, {{2, 5}}}));
  }
}

TEST(EnumMagneticTest, FilterBorrowsFromNeighbourBlocksOfTheRecording)
{
  data_test::OfflineRecording rec({ChannelBuilder(1, 30).type(data::Channel::MULTIMAGNETIC)}, 1000);
  rec.block(0).multimagnetic = One(std::vector<int32_t>(40, 0));
  std::vector<int32_t> step(40, 0);
  std::fill(step.begin() + 20, step.end(), 1);
  rec.block(1000).multimagnetic = One(step);
  rec.block(2000).multimagnetic = One(std::vector<int32_t>(40, 1));

  EnumMagneticData walker(*rec.data);
  walker.SetCoord(1000, 1999, {});
  std::vector<int32_t> filtered;
  walker.EnumData(true, true, [&](int32_t start, int32_t, data::EnumMagneticData::Span span) {
    // A failed ASSERT leaves only this lambda; the size check after the walk then catches the
    // empty result.
    ASSERT_EQ(start, 1000);
    filtered = span[0].data;
  });
  ASSERT_EQ(filtered.size(), 40u);
  // The step sits at index 20, so the peak of 30 falls one sample before it. Blocks 0 and 2000
  // serve only as neighbours and are not delivered themselves.
  EXPECT_EQ(filtered[19], 30);
  EXPECT_EQ(filtered[0], 0);
  EXPECT_EQ(filtered[39], 0);
  // Each neighbour block was loaded once, through the cache.
  EXPECT_EQ(rec.load_starts(), (std::vector<int32_t>{1000, 0, 2000}));
}

// The first and last blocks of the recording (0..10000) are filtered without a neighbour beyond
// the range: no block outside the recording is asked for.
TEST(EnumMagneticTest, FilterAsksForNoNeighbourOutsideTheRecording)
{
  data_test::OfflineRecording rec({ChannelBuilder(1, 30).type(data::Channel::MULTIMAGNETIC)}, 1000,
                                  true);
  // Only these three blocks carry samples. The others load as empty, so the walk crosses them
  // without a call.
  for (const int32_t start : {0, 9000, 10000})
    rec.block(start).multimagnetic = One(std::vector<int32_t>(40, 7));
  EnumMagneticData walker(*rec.data);
  walker.SetCoord(-5000, 15000, {});
  std::vector<int32_t> starts;
  walker.EnumData(true, true, [&](int32_t start, int32_t, data::EnumMagneticData::Span span) {
    starts.push_back(start);
    EXPECT_EQ(span[0].data.size(), 40u);
  });
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 9000, 10000}));
  for (const int32_t start : rec.load_starts()) {
    EXPECT_GE(start, 0);
    EXPECT_LE(start, 10000);
  }
  // Eleven loads for eleven blocks: a block fetched as a neighbour is not requested again when the
  // walk reaches it.
  EXPECT_EQ(rec.loads.size(), 11u);
}

}  // namespace
