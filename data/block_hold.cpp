#include "data/block_hold.h"

#include <algorithm>

namespace data {

BlockHold::BlockHold(Data& data, int64_t from, int64_t to)
    : m_data(data), m_slots(data.get_blocks(from, to))
{
  m_previous = m_data.exchange_hold(this);
}

BlockHold::~BlockHold()
{
  m_data.exchange_hold(m_previous);
}

Data::BlockPtr BlockHold::find(int32_t start) const
{
  const auto it = std::lower_bound(
      m_slots.begin(), m_slots.end(), start,
      [](const Data::BlockSlot& slot, int32_t value) { return slot.start < value; });
  if (it != m_slots.end() && it->start == start && it->block)
    return it->block;
  return m_previous ? m_previous->find(start) : nullptr;
}

}  // namespace data
