#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_key.h"
#include "data/data_processing.h"
#include "data/processing_param.h"
#include "quorvex_data_lib/records.h"
#include "shifts/shifts.h"

class Data;

namespace data {

class BlockHold;

// Hands the processed ultrasound channel records of a coordinate range to a callback, block by
// block. Samples keep their recorded coordinates (no shift is applied); the range is widened by the
// largest absolute shift of the selected channels so that every sample a shift moves into the range
// is delivered. Whole blocks are delivered; consumers clip.
//
// Use: construct, SetChannels, SetCoords, EnumData (any number of times). The vectors handed to the
// callback are valid only during the call. One caller at a time; GUI thread.
class EnumUltrasoundData
{
public:
  using Samples = std::vector<quorvex_data_lib::Ultrasound::Sample>;
  using Grounds = std::vector<quorvex_data_lib::Ultrasound::Ground>;
  using Callback = std::function<void(const ChannelKey& key, const Channel& channel,
                                      const Samples& samples, const Grounds& ground)>;

  // Selects every non-continuous channel of the recording; no range yet. `data` must outlive this,
  // and so must `held` (may be null), whose blocks are read without asking the block cache.
  EnumUltrasoundData(Data& data, const ProcessingParam& param, const BlockHold* held = nullptr);

  // The selection becomes the recording's non-continuous channels that are in `keys`.
  void SetChannels(const ChannelKeys& keys);
  // Range (from - margin, to + margin), margin = the largest |shift| of the selected keys (0 when
  // none), computed in 64 bits and clamped to the int32 range.
  void SetCoords(int32_t from, int32_t to, const shifts::Values& shifts);
  // Back to every non-continuous channel of the recording.
  void read_keys();

  // Walks the part of the range inside the recording (Data::ClampToRecording); nothing without a
  // range or with an empty callback. Records with neither samples nor ground entries, unselected
  // keys and channels the recording lacks are skipped.
  void EnumData(const Callback& callback);

  const ChannelKeys& selection() const { return m_keys; }
  std::optional<std::pair<int32_t, int32_t>> range() const { return m_range; }

private:
  Data& m_data;
  const BlockHold* m_held;
  DataProcessing m_processing;
  ChannelKeys m_keys;
  std::optional<std::pair<int32_t, int32_t>> m_range;
};

}  // namespace data
