#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "data/small_span.h"
#include "quorvex_data_lib/records.h"
#include "shifts/shifts.h"

class Data;

namespace data {

class BlockHold;

// Hands the multimagnetic channels of a coordinate range to a callback block by block, optionally
// filtered (ProcessMultimagnetic with the 32-tap kernel, borrowing from the neighbour blocks),
// sorted by rail then ch_num and cut into groups: one per rail, or one per channel.
// The spans handed over point into a working copy valid only during the call. GUI thread.
class EnumMagneticData
{
public:
  using Span = small_span<const quorvex_data_lib::Multimagnetic::Channel>;
  using Callback = std::function<void(int32_t block_start, int32_t block_len, Span channels)>;

  // No range yet. `data` must outlive this, and so must `held` (may be null), whose blocks (the
  // neighbours the filter borrows from included) are read without asking the block cache.
  explicit EnumMagneticData(Data& data, const BlockHold* held = nullptr);

  // Range (from - margin, to + margin), margin = the largest |value| among the shift entries with
  // channel number 30 (any rail), computed in 64 bits and clamped to the int32 range.
  void SetCoord(int32_t from, int32_t to, const shifts::Values& shifts);

  // Walks the part of the range inside the recording (Data::ClampToRecording); nothing without a
  // range or with an empty callback. Blocks without multimagnetic channels give no call.
  void EnumData(bool filter, bool by_rail, const Callback& callback);

  std::optional<std::pair<int32_t, int32_t>> range() const { return m_range; }

private:
  Data& m_data;
  const BlockHold* m_held;
  std::optional<std::pair<int32_t, int32_t>> m_range;
  quorvex_data_lib::Multimagnetic m_work;
};

}  // namespace data
