/*
 * Checks the order and set operations of channel keys, then the channel list built on them:
 * sorting, lookup, copying of fields and the values a channel derives for display. Each test makes
 * its own channels, by ChannelBuilder or field by field, and shares no state with the others. The
 * list is built both from the library's DataInfo and from ready channels.
 */
#include <gtest/gtest.h>

#include <vector>

#include "channels/channel_key.h"
#include "channels/channels.h"
#include "support/channel_builder.h"

namespace {

using test_support::ChannelBuilder;

using data::ChannelKey;
using data::ChannelKeys;

// Copies the set in iteration order, so that comparing with a vector checks the order as well as
// the members.
std::vector<ChannelKey> Keys(const ChannelKeys& keys)
{
  return {keys.begin(), keys.end()};
}

TEST(ChannelKeyTest, OrdersByRailThenSignedNumber)
{
  struct Case
  {
    ChannelKey a, b;
  };
  // In each pair a must come first. The rail decides before the number, so {1, 5} precedes {2, 0};
  // {0, -3} before {0, 2} would fail if numbers were compared as unsigned.
  for (const auto& c : std::vector<Case>{
           {{1, 5}, {2, 0}}, {{1, 5}, {1, 6}}, {{-1, 9}, {0, 0}}, {{0, -3}, {0, 2}}}) {
    EXPECT_TRUE(c.a < c.b) << c.a.rail << "," << c.a.num;
    EXPECT_FALSE(c.b < c.a);
    EXPECT_FALSE(c.a == c.b);
  }
  // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_TRUE((ChannelKey{3, 4} == ChannelKey{3, 4}));
  EXPECT_FALSE((ChannelKey{3, 4} < ChannelKey{3, 4}));
}

TEST(ChannelKeysTest, AddRemoveAndContains)
{
  ChannelKeys keys;
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(keys.contains({1, 1}));
  keys += {1, 1};
  // Adding a key twice leaves one copy, and {0, 7}, added last, still comes out first.
  keys += {1, 1};
  keys += {0, 7};
  EXPECT_EQ(Keys(keys), (std::vector<ChannelKey>{{0, 7}, {1, 1}}));
  EXPECT_TRUE(keys({0, 7}));
  // Removing a key that is not there changes nothing.
  keys -= {5, 5};
  EXPECT_EQ(keys.size(), 2u);
  keys -= {0, 7};
  EXPECT_EQ(Keys(keys), (std::vector<ChannelKey>{{1, 1}}));
  keys.clear();
  EXPECT_TRUE(keys.empty());
}

TEST(ChannelKeysTest, IntersectionLeavesOperandsAlone)
{
  const ChannelKeys a{{1, 1}, {1, 2}, {2, 1}};
  const ChannelKeys b{{1, 2}, {2, 1}, {3, 1}};
  const ChannelKeys both = a & b;
  EXPECT_EQ(Keys(both), (std::vector<ChannelKey>{{1, 2}, {2, 1}}));
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(b.size(), 3u);

  // An empty set on either side must give an empty result.
  ChannelKeys c = a;
  c &= ChannelKeys{};
  EXPECT_TRUE(c.empty());
  ChannelKeys d;
  d &= a;
  EXPECT_TRUE(d.empty());
}

TEST(ChannelsTest, SortsByKeyAndFindsByBinarySearch)
{
  quorvex_data_lib::DataInfo info;
  // Given out of key order, so that the order expected below can only come from sorting.
  info.channels = {ChannelBuilder(2, 1).type(data::Channel::AMPL_DELAY),
                   ChannelBuilder(1, 3).type(data::Channel::AMPL_DELAY),
                   ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY)};
  const data::Channels channels(info);
  std::vector<ChannelKey> order;
  for (const auto& channel : channels.items())
    order.push_back(channel.key());
  EXPECT_EQ(order, (std::vector<ChannelKey>{{1, 1}, {1, 3}, {2, 1}}));
  ASSERT_NE(channels.get({1, 3}), nullptr);
  EXPECT_EQ(channels.get({1, 3})->num, 3);
  // Two kinds of miss: {1, 2} falls between keys that exist, {3, 0} lies past the last one.
  EXPECT_EQ(channels.get({1, 2}), nullptr);
  EXPECT_EQ(channels.get({3, 0}), nullptr);
  // A missing channel has trend 0, so callers need not look it up first.
  EXPECT_EQ(channels.get_trend({1, 2}, data::eBoiler), 0);
  EXPECT_EQ(Keys(channels.keys()), order);
}

TEST(ChannelsTest, KeepsDuplicateKeysAndEveryField)
{
  // Nearly every field gets a value of its own, so that two fields swapped in copying would show;
  // only num and type share 2.
  quorvex_data_lib::ChannelInfo full;
  full.rail = 1;
  full.num = 2;
  full.alpha = 3;
  full.shift = 4;
  full.name = "A";
  full.delay_min = 5;
  full.delay_max = 6;
  full.gamma = 7;
  full.trend = 8;
  full.type = 2;
  full.ampl_max = 9;
  full.area_num = 10;
  full.shift_group = 11;
  full.pep_delay = 12;
  full.const_delay = 13;
  full.ku = 14;
  quorvex_data_lib::DataInfo info;
  // The same key twice: the list keeps both, unlike a ChannelKeys set.
  info.channels = {full, full};
  const data::Channels channels(info);
  ASSERT_EQ(channels.items().size(), 2u);
  const data::Channel& c = channels.items()[0];
  EXPECT_EQ(std::vector<int>({c.rail, c.num, c.alpha, c.shift, c.delay_min, c.delay_max, c.gamma,
                              c.trend, c.type, c.ampl_max, c.area_num, c.shift_group, c.pep_delay,
                              c.const_delay, c.ku}),
            std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(c.name, "A");
}

TEST(ChannelTest, DisplayTextTrendAndContinuity)
{
  EXPECT_EQ(ChannelBuilder(2, 0).name("N1").channel().display_name, "2:N1");
  EXPECT_EQ(ChannelBuilder(-1, 0).channel().display_name, "-1:");

  struct TrendCase
  {
    int trend, boiler, generator;
  };
  // Only the sign of the trend counts: 45 and 1 both give 1 for eBoiler and the opposite, -1, for
  // eGenerator.
  for (const auto& c : std::vector<TrendCase>{{45, 1, -1}, {-45, -1, 1}, {0, 0, 0}, {1, 1, -1}}) {
    const data::Channel channel =
        ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY).trend(c.trend);
    EXPECT_EQ(channel.get_trend(data::eBoiler), c.boiler) << c.trend;
    EXPECT_EQ(channel.get_trend(data::eGenerator), c.generator) << c.trend;
    EXPECT_EQ(channel.get_trend(static_cast<data::EOrientation>(2)), 0);
  }
  for (int type = 0; type <= 4; ++type)
    EXPECT_EQ(ChannelBuilder(1, 1).type(type).channel().is_continues(), type == 3 || type == 4)
        << type;
}

TEST(ChannelsTest, BuildsFromReadyChannelsWithoutServer)
{
  std::vector<data::Channel> list{ChannelBuilder(1, 9).type(data::Channel::AMPL_DELAY).channel(),
                                  ChannelBuilder(0, 4).type(data::Channel::AMPL_DELAY).channel()};
  // This constructor must sort too: {0, 4} is given second and comes out first.
  const data::Channels channels(list);
  EXPECT_EQ(channels.items().front().key(), (ChannelKey{0, 4}));
  EXPECT_NE(channels.get({1, 9}), nullptr);
}

}  // namespace
