/*
 * Checks which channel keys a ChannelFilter lets through for combinations of rail filter, trend
 * filter, left rail and orientation. Sample supplies four channels, a table lists the keys
 * expected from GetKeys, and check must then give the same verdict channel by channel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/channel_filter.h"
#include "data/fixture.h"
#include "support/channel_builder.h"

namespace {

using test_support::ChannelBuilder;

using channel_filter::ChannelFilter;
using data::ChannelKey;

std::vector<ChannelKey> Keys(const data::ChannelKeys& keys)
{
  return {keys.begin(), keys.end()};
}

data::Channels Sample()
{
  // Rails 0, 1, 2; trends positive, negative and none.
  quorvex_data_lib::DataInfo info;
  info.channels = {ChannelBuilder(0, 1).type(data::Channel::AMPL_DELAY).trend(5),
                   ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY).trend(-5),
                   ChannelBuilder(1, 2).type(data::Channel::AMPL_DELAY),
                   ChannelBuilder(2, 1).type(data::Channel::AMPL_DELAY).trend(7)};
  return data::Channels(info);
}

TEST(ChannelFilterTest, EmptyWithoutChannelList)
{
  ChannelFilter filter;
  EXPECT_TRUE(filter.GetKeys(data::eBoiler).empty());
  const auto channels = Sample();
  filter.SetChannels(&channels, 1);
  EXPECT_EQ(filter.GetKeys(data::eBoiler).size(), 4u);
  // Setting a null list takes the filter back to its initial state, where it yields no keys.
  filter.SetChannels(nullptr, 0);
  EXPECT_TRUE(filter.GetKeys(data::eBoiler).empty());
}

TEST(ChannelFilterTest, RailAndTrendTable)
{
  const auto channels = Sample();
  // The filters are plain ints here so that a row can also hold a value such as 9, which is cast
  // to the enum below.
  struct Case
  {
    int left_rail;
    int rail;
    int trend;
    data::EOrientation orientation;
    std::vector<ChannelKey> expected;
  };
  // Rail filter 1 keeps channels on left_rail and 2 keeps the rest, so with left rail 7, which no
  // channel has, 1 gives nothing and 2 gives everything. Both filters must pass: in the last row
  // rail 1 leaves (1,1) and (1,2), and the trend filter then drops (1,1) for its trend of -5.
  const std::vector<Case> cases{
      {1, 0, 0, data::eBoiler, {{0, 1}, {1, 1}, {1, 2}, {2, 1}}},
      {1, 1, 0, data::eBoiler, {{1, 1}, {1, 2}}},
      {1, 2, 0, data::eBoiler, {{0, 1}, {2, 1}}},
      {7, 2, 0, data::eBoiler, {{0, 1}, {1, 1}, {1, 2}, {2, 1}}},
      {7, 1, 0, data::eBoiler, {}},
      // Forward under orientation 1: positive and zero trend fields.
      {1, 0, 1, data::eBoiler, {{0, 1}, {1, 2}, {2, 1}}},
      // Forward under orientation 0: negative and zero.
      {1, 0, 1, data::eGenerator, {{1, 1}, {1, 2}}},
      {1, 0, 2, data::eBoiler, {{1, 1}, {1, 2}}},
      {1, 0, 2, data::eGenerator, {{0, 1}, {1, 2}, {2, 1}}},
      {1, 0, 0, data::eGenerator, {{0, 1}, {1, 1}, {1, 2}, {2, 1}}},
      // Unknown filter values let everything pass.
      {1, 9, 9, data::eBoiler, {{0, 1}, {1, 1}, {1, 2}, {2, 1}}},
      {1, 1, 1, data::eBoiler, {{1, 2}}},
  };
  for (const auto& c : cases) {
    ChannelFilter filter;
    filter.SetChannels(&channels, c.left_rail);
    filter.SetRailFilter(static_cast<channel_filter::RailFilter>(c.rail));
    filter.SetTrendFilter(static_cast<channel_filter::TrendFilter>(c.trend));
    EXPECT_EQ(Keys(filter.GetKeys(c.orientation)), c.expected)
        << "left " << c.left_rail << " rail " << c.rail << " trend " << c.trend << " orientation "
        << c.orientation;
    // Running over all channels, not just the expected ones, also covers those that check must
    // reject.
    for (const auto& channel : channels.items())
      EXPECT_EQ(filter.check(channel, c.orientation),
                filter.GetKeys(c.orientation).contains(channel.key()));
  }
}

}  // namespace
