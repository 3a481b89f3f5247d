/*
 * Walks the blocks of a widened range and hands on the selected channels' records after
 * processing. The selection feeds the margin, so SetChannels belongs before SetCoords: a later
 * change of selection leaves the range as it was. The processing object is reused from record to
 * record, which is why its results last no longer than one callback.
 */
#include "data/enum_ultrasound_data.h"

#include "data/data.h"
#include "data/range_margin.h"

namespace data {

EnumUltrasoundData::EnumUltrasoundData(Data& data, const ProcessingParam& param,
                                       const BlockHold* held)
    : m_data(data), m_held(held), m_processing(param)
{
  read_keys();
}

void EnumUltrasoundData::read_keys()
{
  m_keys.clear();
  for (const auto& channel : m_data.channels()->items())
    if (!channel.is_continues())
      m_keys += channel.key();
}

void EnumUltrasoundData::SetChannels(const ChannelKeys& keys)
{
  // Starts from the full set again, so a second call can select keys the first one dropped.
  read_keys();
  m_keys &= keys;
}

void EnumUltrasoundData::SetCoords(int32_t from, int32_t to, const shifts::Values& shifts)
{
  // A key without a shift counts as 0; shifts of -30 and 12 give margin 30.
  int64_t margin = 0;
  for (const auto& key : m_keys)
    margin = std::max(margin, AbsWide(shifts.get(key, 0)));
  m_range = WidenRange(from, to, margin);
}

void EnumUltrasoundData::EnumData(const Callback& callback)
{
  if (!m_range || !callback)
    return;
  const Channels& channels = *m_data.channels();
  const auto visit = [&](const quorvex_data_lib::DataBlock& block) {
    for (const auto& record : block.ultrasound.channels) {
      if (record.samples.empty() && record.ground.empty())
        continue;
      const ChannelKey key{record.rail, record.ch_num};
      if (!m_keys.contains(key))
        continue;
      const Channel* channel = channels.get(key);
      if (!channel)
        continue;
      // Samples and ground entries have separate buffers, so the second call leaves the first
      // result valid.
      const auto& samples = m_processing.Process(record.samples);
      const auto& ground = m_processing.Process(record.ground);
      callback(key, *channel, samples, ground);
    }
    return true;
  };
  if (const auto walk = m_data.ClampToRecording(m_range->first, m_range->second))
    m_data.EnumBlocks(walk->first, walk->second, visit, m_held);
}

}  // namespace data
