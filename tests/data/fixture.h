#pragma once

// Small builders for recordings without a server: blocks and a Data made from them through its
// server-less form, with a loader that records every load. Channels: test_support::ChannelBuilder.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/data.h"
#include "quorvex_data_lib/records.h"

namespace data_test {

using Sample = quorvex_data_lib::Ultrasound::Sample;
using Ground = quorvex_data_lib::Ultrasound::Ground;

inline quorvex_data_lib::Ultrasound::Channel
UsChannel(int rail, int num, std::vector<Sample> samples, std::vector<Ground> ground = {})
{
  quorvex_data_lib::Ultrasound::Channel channel;
  channel.rail = rail;
  channel.ch_num = num;
  channel.samples = std::move(samples);
  channel.ground = std::move(ground);
  return channel;
}

// A recording whose blocks come from `blocks` (by start); a start without a block fails to load.
// Every load is recorded in `loads` (start, end).
struct OfflineRecording
{
  std::map<int32_t, quorvex_data_lib::DataBlock> blocks;
  std::vector<std::pair<int32_t, int32_t>> loads;
  std::unique_ptr<Data> data;

  OfflineRecording(std::vector<quorvex_data_lib::ChannelInfo> channels, int32_t block_len,
                   bool every_block_exists = false)
  {
    Data::Offline offline;
    offline.info.name = "fixture";
    offline.info.scheme_name = "fixture";
    offline.info.channels = std::move(channels);
    offline.range = {0, 10 * block_len, block_len};
    offline.loader = [this, every_block_exists](int32_t start, int32_t end,
                                                quorvex_data_lib::DataBlock& block) {
      loads.emplace_back(start, end);
      auto it = blocks.find(start);
      if (it == blocks.end()) {
        if (!every_block_exists)
          return data::BlockCache::LoadResult::refused;
        block.start_mm = start;
        return data::BlockCache::LoadResult::loaded;
      }
      block = it->second;
      return data::BlockCache::LoadResult::loaded;
    };
    data = std::make_unique<Data>(std::move(offline));
  }

  quorvex_data_lib::DataBlock& block(int32_t start)
  {
    auto& b = blocks[start];
    b.start_mm = start;
    return b;
  }

  std::vector<int32_t> load_starts() const
  {
    std::vector<int32_t> starts;
    for (const auto& load : loads)
      starts.push_back(load.first);
    return starts;
  }
};

}  // namespace data_test
