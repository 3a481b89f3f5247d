/*
 * Checks how AscanExtractor picks a channel's samples around a coordinate: the nearest coordinate
 * within a window, moved by the channel's shift, with a ground entry as the fallback and peak
 * processing on top. Most tests fill blocks of the fixture's offline recording first and then
 * extract, since extraction reads what the blocks hold at that moment.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/ascan_extractor.h"
#include "data/fixture.h"
#include "support/channel_builder.h"

namespace {

using test_support::ChannelBuilder;

using data::AscanExtractor;
using data::ChannelKey;
using data_test::OfflineRecording;
using data_test::Sample;
using data_test::UsChannel;

// Keeps order and repeats, so a test also sees how many samples of one coordinate came back.
std::vector<int> Coords(const std::vector<Sample>& samples)
{
  std::vector<int> result;
  for (const auto& s : samples)
    result.push_back(s.coord);
  return result;
}

struct AscanTest : testing::Test
{
  OfflineRecording rec{{ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY),
                        ChannelBuilder(1, 2).type(data::Channel::AMPL_DELAY),
                        ChannelBuilder(1, 30).type(data::Channel::MULTIMAGNETIC)},
                       1000};
  AscanExtractor::Result result;

  // Fills the fixture's result and returns a copy, which stays as it was when a later call
  // overwrites the member.
  AscanExtractor::Result Extract(int coord, data::ChannelKeys keys, shifts::Values shifts = {},
                                 int radius = 10, data::ProcessingParam param = {})
  {
    AscanExtractor::Extract(*rec.data, coord, keys, shifts, radius, param, result);
    return result;
  }
};

TEST_F(AscanTest, NearestCoordinateWindowAndTies)
{
  struct Case
  {
    std::vector<int> coords;  // one sample each, at these coordinates
    int radius;
    std::vector<int> expected;  // coordinates of the returned samples
  };
  const int t = 5000;
  // The window runs from t - radius inclusive to t + radius exclusive. With radius 10 that is 4990
  // to 5009, and with radius 0 not even a sample at t itself is inside.
  const std::vector<Case> cases{
      {{t - 3, t + 3}, 10, {t - 3}},                // tie: the lower coordinate stays
      {{t + 3, t - 2}, 10, {t - 2}},                // unsorted input: still the nearest
      {{t + 10}, 10, {}},                           // t + radius is outside
      {{t - 10}, 10, {t - 10}},                     // t - radius is inside
      {{t}, 0, {}},                                 // radius 0: empty window
      {{t + 4, t + 4, t + 7}, 10, {t + 4, t + 4}},  // every sample of the nearest coordinate
      {{t - 30, t + 30}, 10, {}},
      {{t + 30, t - 30, t + 2, t - 8, t + 1, t + 2}, 10, {t + 1}},  // order of the server broken
      {{t}, -5, {}},                                                // a negative radius: nothing
  };
  for (const auto& c : cases) {
    std::vector<Sample> samples;
    for (size_t i = 0; i < c.coords.size(); ++i)
      samples.push_back(Sample{c.coords[i], static_cast<int16_t>(50 + i), 20});
    // A new recording for each case keeps out the samples of the case before; result is reused, as
    // each extraction clears it.
    data_test::OfflineRecording fresh{{ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY)}, 1000};
    fresh.block(5000).ultrasound.channels = {UsChannel(1, 1, samples)};
    AscanExtractor::Extract(*fresh.data, t, {{1, 1}}, {}, c.radius, {}, result);
    // A channel with nothing in the window gets no entry at all, not an empty list.
    if (c.expected.empty()) {
      EXPECT_TRUE(result.empty()) << c.coords.front();
    } else {
      ASSERT_EQ(result.size(), 1u);
      EXPECT_EQ(Coords(result.at({1, 1})), c.expected) << c.coords.front();
    }
  }
}

TEST_F(AscanTest, ShiftMovesTheTargetAcrossBlocks)
{
  rec.block(4000).ultrasound.channels = {UsChannel(1, 1, {{4958, 60, 30}, {4990, 61, 30}})};
  rec.block(5000).ultrasound.channels = {UsChannel(1, 1, {{5001, 62, 30}})};
  // The shift of -40 moves the target from 5000 to 4960, into the block before. The window is then
  // 4950 to 4969, so 4958 is found while 4990 and 5001 are outside.
  const auto r = Extract(5000, {{1, 1}}, shifts::Values{{{1, 1}, -40}});
  ASSERT_EQ(r.count({1, 1}), 1u);
  EXPECT_EQ(Coords(r.at({1, 1})), std::vector<int>{4958});
  // Without the shift the nearest is 5001.
  EXPECT_EQ(Coords(Extract(5000, {{1, 1}}).at({1, 1})), std::vector<int>{5001});
}

TEST_F(AscanTest, GroundEntryStandsInForMissingSamples)
{
  // The only sample, at 5030, is outside the window, but the ground entry from 4900 to 5100 covers
  // the target.
  rec.block(5000).ultrasound.channels = {UsChannel(1, 2, {{5030, 60, 30}}, {{4900, 5100, 77, 12}})};
  // {1, 30} is in the recording but has no data here, and {4, 4} is not in it; neither gets an
  // entry.
  const auto r = Extract(5000, {{1, 2}, {1, 30}, {4, 4}});
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r.at({1, 2}).size(), 1u);
  const Sample s = r.at({1, 2})[0];
  EXPECT_EQ(s.coord, 5000);
  EXPECT_EQ(s.delay, 77);
  EXPECT_EQ(s.ampl, 12);
  // Radius 0 too: only the ground entry can answer.
  EXPECT_EQ(Extract(5000, {{1, 2}}, {}, 0).at({1, 2})[0].delay, 77);
}

TEST_F(AscanTest, ProcessingModeAppliesToTheScan)
{
  std::vector<Sample> scan;
  // All six samples share coordinate 5002 and so form one scan. Its local peaks are 40 and 80; 30
  // is only a step on the rise to 80 and must go.
  const std::vector<int16_t> ampls{10, 40, 15, 30, 80, 20};
  for (size_t i = 0; i < ampls.size(); ++i)
    scan.push_back(Sample{5002, static_cast<int16_t>(50 + i), ampls[i]});
  rec.block(5000).ultrasound.channels = {UsChannel(1, 1, scan)};
  const auto r = Extract(5000, {{1, 1}}, {}, 10, data::ProcessingParam{3, 5});
  std::vector<int> peaks;
  for (const auto& s : r.at({1, 1}))
    peaks.push_back(s.ampl);
  EXPECT_EQ(peaks, (std::vector<int>{40, 80}));
}

TEST_F(AscanTest, ResultIsClearedFirst)
{
  // A leftover under a key that is not asked for: as the recording holds no samples, only clearing
  // can leave the result empty.
  result[{7, 7}] = {Sample{1, 1, 1}};
  Extract(5000, {{1, 1}});
  EXPECT_TRUE(result.empty());
}

}  // namespace
