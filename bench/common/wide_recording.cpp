/*
 * Makes a recording without a server: a loader generates each block from its start coordinate, so
 * the same block always has the same samples.
 */
#include "common/wide_recording.h"

#include <utility>

namespace bench_support {

std::unique_ptr<Data> WideUltrasoundRecording(int channels, int cached_to)
{
  Data::Offline offline;
  for (int i = 0; i < channels; ++i) {
    quorvex_data_lib::ChannelInfo info;
    // Channels 0, 1, 2, 3 become rail 1 num 0, rail 2 num 0, rail 1 num 1, rail 2 num 1; the
    // loader repeats this numbering so its samples match the channel list.
    info.rail = 1 + i % 2;
    info.num = i / 2;
    info.type = 1;
    offline.info.channels.push_back(info);
  }
  offline.range = {0, 100000, 1000};
  offline.loader = [channels](int32_t start, int32_t, quorvex_data_lib::DataBlock& block) {
    block.start_mm = start;
    for (int i = 0; i < channels; ++i) {
      quorvex_data_lib::Ultrasound::Channel channel;
      channel.rail = 1 + i % 2;
      channel.ch_num = i / 2;
      // Each channel gets 70 * 20 = 1400 samples, the furthest at 69 * 14 + 6 = 972 past the
      // start.
      for (int c = 0; c < 70; ++c)
        for (int d = 0; d < 20; ++d)
          channel.samples.push_back(
              {start + c * 14 + i % 7, int16_t(40 + d), int16_t((c * 31 + d * 17) % 120)});
      block.ultrasound.channels.push_back(std::move(channel));
    }
    return data::BlockCache::LoadResult::loaded;
  };
  auto data = std::make_unique<Data>(std::move(offline));
  data->EnumBlocks(0, cached_to, [](const auto&) { return true; });
  return data;
}

}  // namespace bench_support
