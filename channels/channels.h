#pragma once

#include <vector>

#include "channels/channel.h"
#include "channels/channel_key.h"
#include "channels/orientation.h"

namespace quorvex_data_lib {
struct DataInfo;
}

namespace data {

// The recording's channel list: every channel of the description, sorted by key. Built once and
// never changed, so pointers to its channels stay valid as long as the list lives.
class Channels
{
public:
  // Every channel record of the description, none skipped (two records with one key are both
  // kept, in no particular order among themselves).
  explicit Channels(const quorvex_data_lib::DataInfo& info);
  // A list from ready channels, sorted here by key; for views and tests that need no server.
  explicit Channels(std::vector<Channel> channels);

  const std::vector<Channel>& items() const { return m_items; }
  // The key of every channel.
  ChannelKeys keys() const;
  // The channel with that key (the first of duplicates), or null. Binary search.
  const Channel* get(const ChannelKey& key) const;
  // The oriented trend of the channel with that key; 0 when no channel has it.
  int get_trend(const ChannelKey& key, EOrientation orientation) const;

private:
  std::vector<Channel> m_items;
};

}  // namespace data
