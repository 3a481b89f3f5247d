/*
 * Looks up a channel's band rows and delays, and turns the same geometry into bytes for a key.
 * Both lookups go through by_key, a linear search in which the first matching entry wins.
 */
#include "areas/area_draw.h"

#include <cstdint>

namespace areas {

std::optional<std::pair<float, float>> Draw::by_key(const std::vector<Entry>& list,
                                                    const data::ChannelKey& key, int offset)
{
  for (const auto& [k, a, b] : list)
    if (k == key)
      return std::make_pair(static_cast<float>(a + offset), static_cast<float>(b + offset));
  return std::nullopt;
}

std::optional<std::pair<float, float>> Draw::GetPosition(const data::ChannelKey& key) const
{
  return by_key(positions, key, 0);
}

std::optional<std::pair<float, float>> Draw::GetDelays(const data::ChannelKey& key,
                                                       int offset) const
{
  auto range = by_key(delays, key, offset);
  // Entries hold (min, max), which already runs top to bottom when delays grow downwards.
  // Otherwise the ends swap: (10, 50) with offset 5 becomes (55, 15).
  if (range && !delays_greater_below)
    std::swap(range->first, range->second);
  return range;
}

void Draw::update_hash(std::function<void(const void*, std::size_t)>&& callback) const
{
  // Shifting the bytes out makes them independent of the machine's byte order; -1 gives four 0xFF
  // bytes.
  auto feed = [&callback](int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                              static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    callback(bytes, 4);
  };
  if (!callback)
    throw std::bad_function_call();
  feed(delays_greater_below ? 1 : 0);
  for (int row : lines)
    feed(row);
  for (int row : note_lines)
    feed(row);
  for (const auto* list : {&positions, &delays})
    for (const auto& [key, a, b] : *list) {
      feed(key.rail);
      feed(key.num);
      feed(a);
      feed(b);
    }
}

}  // namespace areas
