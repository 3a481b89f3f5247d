/*
 * Checks that Data returns requested channels in key order, dropping unknown keys, and reports
 * trend as a sign that depends on the orientation.
 */
#include <gtest/gtest.h>

#include "channels/channel_key.h"
#include "data/data.h"
#include "data/fixture.h"
#include "support/channel_builder.h"

namespace {

using test_support::ChannelBuilder;

using data::ChannelKey;
using data::ChannelKeys;

TEST(DataChannelsTest, SelectsExistingChannelsInKeyOrder)
{
  data_test::OfflineRecording rec({ChannelBuilder(1, 2).type(data::Channel::AMPL_DELAY).trend(10),
                                   ChannelBuilder(0, 5).type(data::Channel::AMPL_DELAY).trend(-3),
                                   ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY)},
                                  1000);
  auto picked = rec.data->channels(ChannelKeys{{9, 9}, {1, 2}, {0, 5}});
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0]->key(), (ChannelKey{0, 5}));
  EXPECT_EQ(picked[1]->key(), (ChannelKey{1, 2}));
  EXPECT_TRUE(rec.data->channels(ChannelKeys{}).empty());

  rec.data->set_orientation(data::eBoiler);
  // Only the sign of the stored trend 10 counts, giving 1 here. The other orientation flips it to
  // -1, and a key without a channel gives 0.
  EXPECT_EQ(rec.data->get_trend({1, 2}), 1);
  rec.data->set_orientation(data::eGenerator);
  EXPECT_EQ(rec.data->get_trend({1, 2}), -1);
  EXPECT_EQ(rec.data->get_trend({4, 4}), 0);
}

}  // namespace
