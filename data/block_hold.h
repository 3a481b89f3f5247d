#pragma once

#include <cstdint>
#include <vector>

#include "data/data.h"

namespace data {

// The blocks from the one holding `from` to the one holding `to`, loaded together
// (Data::get_blocks) and held while the hold lives. Handed to Data::get_block / EnumBlocks (and
// the enumerators that walk them), it gives out these blocks without asking the block cache, so
// the passes over one tile never load a block twice, even when the tile spans more blocks than
// the cache keeps. A block of the span that could not be had is missing for whoever reads through
// the hold: its lookup has had its wait already, and asking the cache again would wait anew (or
// load it alone) on the caller's thread for every pass and block.
class BlockHold
{
public:
  BlockHold(Data& data, int64_t from, int64_t to);
  BlockHold(const BlockHold&) = delete;
  BlockHold& operator=(const BlockHold&) = delete;

  // Every block start of the span, ascending, with the block (null where it could not be had).
  const std::vector<Data::BlockSlot>& blocks() const { return m_slots; }
  // The held block starting at `start`; null when none is held.
  Data::BlockPtr find(int32_t start) const;
  // Whether `start` is a block start of the span (held or missing).
  bool covers(int32_t start) const;

private:
  std::vector<Data::BlockSlot> m_slots;
};

}  // namespace data
