/*
 * Walks the blocks of a widened range and turns their multimagnetic channels into sorted groups
 * for the callback. A block's channels are copied or filtered into one working record, which is
 * then sorted and cut into spans, so the source block keeps its order. SetCoord has to come before
 * EnumData, which does nothing until a range is set. The working record is refilled for the next
 * block, so a consumer that keeps channels must copy them.
 */
#include "data/enum_magnetic_data.h"

#include <algorithm>

#include "data/data.h"
#include "data/process_multimagnetic.h"
#include "data/range_margin.h"

namespace data {
namespace {

constexpr int32_t kMultimagneticNum = 30;

// EnumData finds its groups by comparing neighbours, so equal rails, and equal ch_num within a
// rail, must be adjacent. Channels equal in both may end up in either order, since std::sort is
// not stable.
void sort_channels(std::vector<quorvex_data_lib::Multimagnetic::Channel>& channels)
{
  std::sort(channels.begin(), channels.end(), [](const auto& a, const auto& b) {
    return a.rail < b.rail || (a.rail == b.rail && a.ch_num < b.ch_num);
  });
}

void process_block(bool filter, Data& data, const BlockHold* held, int32_t start, int32_t len,
                   const quorvex_data_lib::Multimagnetic& block,
                   quorvex_data_lib::Multimagnetic& work)
{
  if (!filter) {
    work.channels.assign(block.channels.begin(), block.channels.end());
    return;
  }
  // Neighbour starts in 64 bits: the first and last representable blocks have no neighbour there.
  // Neither has the first or last block of the recording: a neighbour outside its range holds no
  // data and is not asked for.
  const auto in_recording = [&data, len](int64_t first) {
    return data.ClampToRecording(first, first + len - 1).has_value();
  };
  // These hold the neighbour blocks until the filter has run, as it is given bare pointers into
  // them.
  Data::BlockPtr prev;
  Data::BlockPtr next;
  // With start -2147483648 and len 1000 this is -2147484648, which 32-bit arithmetic could not
  // hold.
  const int64_t prev_start = int64_t{start} - len;
  const int64_t next_start = int64_t{start} + len;
  if (prev_start >= std::numeric_limits<int32_t>::min() && in_recording(prev_start))
    prev = data.get_block(static_cast<int32_t>(prev_start), start, held);
  if (next_start <= std::numeric_limits<int32_t>::max() && in_recording(next_start))
    next = data.get_block(static_cast<int32_t>(next_start),
                          static_cast<int32_t>(std::min<int64_t>(
                              next_start + len, std::numeric_limits<int32_t>::max())),
                          held);
  ProcessMultimagnetic::process(ProcessMultimagnetic::kernel(),
                                prev ? &prev->multimagnetic : nullptr, block,
                                next ? &next->multimagnetic : nullptr, work);
}

}  // namespace

EnumMagneticData::EnumMagneticData(Data& data, const BlockHold* held) : m_data(data), m_held(held)
{}

void EnumMagneticData::SetCoord(int32_t from, int32_t to, const shifts::Values& shifts)
{
  // Shifts of -40 and 25 give margin 40, so 1000 to 2000 becomes 960 to 2040; with no matching
  // entry the margin stays 0.
  int64_t margin = 0;
  for (const auto& [key, value] : shifts)
    if (key.num == kMultimagneticNum)
      margin = std::max(margin, AbsWide(value));
  m_range = WidenRange(from, to, margin);
}

void EnumMagneticData::EnumData(bool filter, bool by_rail, const Callback& callback)
{
  if (!m_range || !callback)
    return;
  const int32_t len = m_data.get_block_len();
  const auto visit = [&](const quorvex_data_lib::DataBlock& block) {
    if (block.multimagnetic.channels.empty())
      return true;
    process_block(filter, m_data, m_held, block.start_mm, len, block.multimagnetic, m_work);
    sort_channels(m_work.channels);
    const auto& channels = m_work.channels;
    // Sorted channels (rail, ch_num) (0,1), (0,2), (1,1) give spans of 2 and 1 by rail, or three
    // spans of 1 by channel.
    for (size_t first = 0; first < channels.size();) {
      size_t last = first + 1;
      while (last < channels.size() && channels[last].rail == channels[first].rail &&
             (by_rail || channels[last].ch_num == channels[first].ch_num))
        ++last;
      callback(block.start_mm, len, Span{channels.data() + first, last - first});
      first = last;
    }
    return true;
  };
  if (const auto walk = m_data.ClampToRecording(m_range->first, m_range->second))
    m_data.EnumBlocks(walk->first, walk->second, visit, m_held);
}

}  // namespace data
