/*
 * Loads a span once, in the constructor; the lookups then read only its slots, whose ascending
 * starts the binary search needs.
 */
#include "data/block_hold.h"

#include <algorithm>

namespace data {

BlockHold::BlockHold(Data& data, int64_t from, int64_t to) : m_slots(data.get_blocks(from, to)) {}

Data::BlockPtr BlockHold::find(int32_t start) const
{
  const auto it = std::lower_bound(
      m_slots.begin(), m_slots.end(), start,
      [](const Data::BlockSlot& slot, int32_t value) { return slot.start < value; });
  if (it != m_slots.end() && it->start == start)
    return it->block;
  return nullptr;
}

// Compares the two ends only, so callers must pass a block start.
bool BlockHold::covers(int32_t start) const
{
  return !m_slots.empty() && m_slots.front().start <= start && start <= m_slots.back().start;
}

}  // namespace data
