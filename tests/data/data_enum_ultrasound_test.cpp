/*
 * Checks the walk that delivers ultrasound records channel by channel. EnumUltrasoundData keeps a
 * channel selection and, from SetCoords, a range widened by the largest shift of the selected
 * channels. EnumData then goes through the recording's blocks in that range, processes the records
 * of selected channels and calls back for those with something left. The selection has to be set
 * before SetCoords, as these tests do, for the margin to reflect it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "data/enum_ultrasound_data.h"
#include "data/fixture.h"
#include "support/channel_builder.h"

namespace {

using test_support::ChannelBuilder;

using data::ChannelKey;
using data::EnumUltrasoundData;
using data_test::OfflineRecording;
using data_test::UsChannel;

std::vector<quorvex_data_lib::ChannelInfo> Channels()
{
  // (1,30) is multimagnetic and never enumerated here.
  return {ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY),
          ChannelBuilder(1, 2).type(data::Channel::AMPL_DELAY),
          ChannelBuilder(2, 1).type(data::Channel::AMPL_DELAY),
          ChannelBuilder(1, 30).type(data::Channel::MULTIMAGNETIC)};
}

TEST(EnumUltrasoundTest, NothingBeforeSetCoords)
{
  OfflineRecording rec(Channels(), 1000, true);
  EnumUltrasoundData walker(*rec.data, {});
  int calls = 0;
  walker.EnumData([&](auto&&...) { ++calls; });
  EXPECT_EQ(calls, 0);
  // No range has been set, so not even a block load may happen.
  EXPECT_TRUE(rec.loads.empty());
}

TEST(EnumUltrasoundTest, MarginIsLargestAbsoluteShiftOfSelection)
{
  OfflineRecording rec(Channels(), 1000, true);
  struct Case
  {
    shifts::Values shifts;
    data::ChannelKeys selection;
    std::pair<int32_t, int32_t> range;
  };
  // Only shifts of selected channels count, by absolute value. Row one takes 50 from (2,1) and
  // gives 950..2050; row two selects just (1,1) and gets 30. In row three (9,9) is not selected
  // and (1,30) is dropped as multimagnetic, so the margin is 0, as it is for an empty selection.
  const std::vector<Case> cases{
      {{{{1, 1}, 30}, {{1, 2}, 0}, {{2, 1}, -50}}, {{1, 1}, {1, 2}, {2, 1}}, {950, 2050}},
      {{{{1, 1}, 30}, {{1, 2}, 0}, {{2, 1}, -50}}, {{1, 1}}, {970, 2030}},
      {{{{9, 9}, 700}, {{1, 30}, 400}}, {{1, 1}, {1, 2}, {2, 1}, {1, 30}}, {1000, 2000}},
      {{{{1, 1}, 30}}, {}, {1000, 2000}},
  };
  for (const auto& c : cases) {
    EnumUltrasoundData walker(*rec.data, {});
    walker.SetChannels(c.selection);
    walker.SetCoords(1000, 2000, c.shifts);
    ASSERT_TRUE(walker.range());
    EXPECT_EQ(*walker.range(), c.range);
  }
}

TEST(EnumUltrasoundTest, MarginNearIntLimitsDoesNotWrap)
{
  OfflineRecording rec(Channels(), 1000, true);
  EnumUltrasoundData walker(*rec.data, {});
  // The absolute value of INT_MIN exceeds int32, and adding it to either end would too, so both
  // ends stop at the int32 limits.
  walker.SetCoords(INT_MIN + 10, INT_MAX - 10, shifts::Values{{{1, 1}, INT_MIN}});
  EXPECT_EQ(*walker.range(), (std::pair<int32_t, int32_t>{INT_MIN, INT_MAX}));
  walker.SetCoords(-5, 5, shifts::Values{{{1, 1}, INT_MIN}});
  EXPECT_EQ(*walker.range(), (std::pair<int32_t, int32_t>{INT_MIN, INT_MAX}));
}

TEST(EnumUltrasoundTest, SelectionDropsContinuousAndUnknownKeys)
{
  OfflineRecording rec(Channels(), 1000, true);
  EnumUltrasoundData walker(*rec.data, {});
  // A new walker starts with all ultrasound channels of the recording selected; read_keys later
  // restores that same set.
  EXPECT_EQ(walker.selection(), (data::ChannelKeys{{1, 1}, {1, 2}, {2, 1}}));
  walker.SetChannels({{1, 30}, {7, 7}, {1, 2}});
  EXPECT_EQ(walker.selection(), (data::ChannelKeys{{1, 2}}));
  walker.read_keys();
  EXPECT_EQ(walker.selection().size(), 3u);
}

TEST(EnumUltrasoundTest, DeliversProcessedRecordsOfSelectedChannels)
{
  OfflineRecording rec(Channels(), 1000);
  rec.block(0).ultrasound.channels = {
      UsChannel(1, 1, {{10, 50, 10}, {10, 51, 40}, {10, 52, 15}}),
      UsChannel(1, 2, {}, {{0, 999, 7, 3}, {0, 999, 8, 0}}),  // ground only
      UsChannel(2, 1, {}, {}),                                // nothing: skipped
      UsChannel(9, 9, {{10, 50, 10}}),                        // not in the recording
  };
  rec.block(1000).ultrasound.channels = {UsChannel(1, 1, {{1500, 60, 90}})};

  EnumUltrasoundData walker(*rec.data, data::ProcessingParam{3, 0});
  // The range covers both prepared blocks, so channel (1,1) is reported twice, once per block.
  // Records are not merged across blocks.
  walker.SetCoords(0, 1999, {});
  std::vector<std::pair<ChannelKey, size_t>> calls;
  std::vector<int> peaks;
  // A call comes if either samples or ground records remain, which is why (1,2) arrives with empty
  // samples.
  walker.EnumData([&](const ChannelKey& key, const data::Channel& channel, const auto& samples,
                      const auto& ground) {
    EXPECT_EQ(channel.key(), key);
    calls.emplace_back(key, samples.size() + ground.size());
    for (const auto& s : samples)
      peaks.push_back(s.ampl);
    if (key == ChannelKey{1, 2}) {
      EXPECT_TRUE(samples.empty());
      ASSERT_EQ(ground.size(), 1u);  // Max drops the ground entry of ampl 0
      EXPECT_EQ(ground[0].delay, 7);
    }
  });
  EXPECT_EQ(calls,
            (std::vector<std::pair<ChannelKey, size_t>>{{{1, 1}, 1}, {{1, 2}, 1}, {{1, 1}, 1}}));
  EXPECT_EQ(peaks, (std::vector<int>{40, 90}));
}

// A shift that reaches far past the recording (a lying shift table or passport) widens the range,
// but the walk keeps to the recording's blocks (0..10000 here): none before its start, none past
// its end, and nothing at all for a range that misses it.
TEST(EnumUltrasoundTest, WalkKeepsToTheRecordingWhateverTheShift)
{
  struct Case
  {
    int32_t from, to;
    int shift;
    int32_t first_load, last_load;  // first_load > last_load: no load at all
  };
  // The widened range is cut to the recording and then rounded to blocks. With shift 500,
  // 3000..4000 becomes 2500..4500 and loads blocks 2000 to 4000. In the last row the low end
  // becomes INT_MAX - 10 - INT_MAX = -10, so the walk covers the whole recording.
  const Case cases[] = {
      {3000, 4000, 1'000'000'000, 0, 10000},
      {3000, 4000, INT_MIN, 0, 10000},
      {3000, 4000, 500, 2000, 4000},
      {-5000, -2000, 0, 1, 0},     // before the start
      {-5000, -2000, 2500, 0, 0},  // reaches the first block only
      {20000, 30000, 0, 1, 0},     // past the end
      {INT_MAX - 10, INT_MAX, INT_MAX, 0, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " shift " +
                 std::to_string(c.shift));
    OfflineRecording rec(Channels(), 1000, true);
    EnumUltrasoundData walker(*rec.data, {});
    walker.SetCoords(c.from, c.to, shifts::Values{{{1, 1}, c.shift}});
    walker.EnumData([](auto&&...) {});
    std::vector<int32_t> expected;
    for (int32_t start = c.first_load; start <= c.last_load; start += 1000)
      expected.push_back(start);
    EXPECT_EQ(rec.load_starts(), expected);
  }
}

TEST(EnumUltrasoundTest, EmptySelectionStillWalksEveryBlock)
{
  OfflineRecording rec(Channels(), 1000, true);
  EnumUltrasoundData walker(*rec.data, {});
  walker.SetChannels({});
  walker.SetCoords(0, 2500, {});
  int calls = 0;
  walker.EnumData([&](auto&&...) { ++calls; });
  EXPECT_EQ(calls, 0);
  // Blocks are loaded even though no channel can match, so an empty selection suppresses the
  // callbacks but not the loading.
  EXPECT_EQ(rec.load_starts(), (std::vector<int32_t>{0, 1000, 2000}));
}

}  // namespace
