/*
 * Converts between the stored, orientation-independent shifts and the signed offsets seen under
 * the current orientation. Reading and writing apply the same sign, so a value set and read back
 * under one orientation returns unchanged unless it was saturated.
 */
#include "shifts/shifts.h"

#include <algorithm>
#include <limits>

namespace shifts {
namespace {

// Hand-edited files may hold any int32, INT_MIN included: negating or summing such values must not
// wrap around, so they are computed wide and saturated.
int32_t saturate(int64_t value)
{
  // Negating INT_MIN gives 2147483648 in 64 bits, which becomes 2147483647 here.
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

int Shifts::Item::sign(data::EOrientation orientation) const
{
  return (orientation == data::eBoiler && !continues) ? -1 : 1;
}

int Shifts::Item::get(EnumFlag<EMode> mode, data::EOrientation orientation) const
{
  // With shift 10, alt 4, group 3 and sign -1, shift plus group gives -13 and alt plus group gives
  // -7.
  const int64_t s = sign(orientation);
  int64_t result = 0;
  if (mode.has(eModeShift))
    result += s * shift;
  if (mode.has(eModeAlt))
    result += s * (alt ? *alt : shift);
  if (mode.has(eModeGroup))
    result += s * group;
  return saturate(result);
}

void Shifts::Item::set(EMode part, int value, data::EOrientation orientation)
{
  const int32_t stored = saturate(int64_t{sign(orientation)} * value);
  switch (part) {
  case eModeShift:
    shift = stored;
    break;
  case eModeAlt:
    alt = stored;
    break;
  case eModeGroup:
    group = stored;
    break;
  }
}

bool Shifts::Item::operator==(const Item& other) const
{
  return shift == other.shift && alt == other.alt && group == other.group &&
         continues == other.continues;
}

int Shifts::get(EnumFlag<EMode> mode, const data::ChannelKey& key) const
{
  // Uses find rather than operator[], so asking for an unknown channel adds no item.
  auto it = m_items.find(key);
  return it == m_items.end() ? 0 : it->second.get(mode, m_orientation);
}

void Shifts::set(EMode part, const data::ChannelKey& key, int value)
{
  m_items[key].set(part, value, m_orientation);
}

Values Shifts::values(EnumFlag<EMode> mode) const
{
  Values result;
  // Both maps share the key order, so appending at the end is always the right hint.
  for (const auto& [key, item] : m_items)
    result.emplace_hint(result.end(), key, item.get(mode, m_orientation));
  return result;
}

}  // namespace shifts
