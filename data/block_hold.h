#pragma once

#include <cstdint>
#include <vector>

#include "data/data.h"

namespace data {

// The blocks from the one holding `from` to the one holding `to`, loaded together
// (Data::get_blocks) and held while the hold lives: Data::get_block then hands out these blocks
// without asking the block cache, so the passes over one tile never load a block twice, even when
// the tile spans more blocks than the cache keeps. A block that could not be had is not held (it
// is asked of the cache as before). Holds nest; the newest is asked first, then the older ones.
// Lives on the stack of the thread that uses the Data, shorter than the Data.
class BlockHold
{
public:
  BlockHold(Data& data, int64_t from, int64_t to);
  ~BlockHold();
  BlockHold(const BlockHold&) = delete;
  BlockHold& operator=(const BlockHold&) = delete;

  // Every block start of the span, ascending, with the block (null where it could not be had).
  const std::vector<Data::BlockSlot>& blocks() const { return m_slots; }
  // The held block starting at `start` (in this hold or an older one); null when none is held.
  Data::BlockPtr find(int32_t start) const;

private:
  Data& m_data;
  std::vector<Data::BlockSlot> m_slots;
  const BlockHold* m_previous = nullptr;
};

}  // namespace data
