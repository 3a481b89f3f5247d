/*
 * Reads the process's memory figures from the kernel and adds up what the block cache holds, so
 * that the two can be set side by side. Capacity is counted instead of size, since reserved but
 * unused elements take memory too.
 */
#include "common/memory_figures.h"

#include <fstream>
#include <string>

#include "data/data.h"

namespace bench_support {

namespace {

template <typename V>
double VectorBytes(const V& v)
{
  return static_cast<double>(v.capacity() * sizeof(typename V::value_type));
}

}  // namespace

double StatusBytes(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  // The colon in the prefix keeps a field from matching a longer name. For "VmRSS:  2048 kB" stod
  // skips the blanks, stops at the unit and gives 2048, returned as 2097152.
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::stod(line.substr(prefix.size())) * 1024.0;  // the kernel writes kB
  return 0;
}

void ResetPeak()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

BlockPayload CachedBlocks(Data& data, int32_t from, int32_t to)
{
  BlockPayload payload;
  const int len = data.get_block_len();
  // A 64-bit start cannot overflow when the last step passes a bound near the int32_t limit.
  for (int64_t start = from; start < to; start += len) {
    const auto s = static_cast<int32_t>(start);
    if (data.GetHws(s, true).items.empty())
      continue;
    const auto block = data.get_block(s, s + len);
    if (!block)
      continue;
    ++payload.blocks;
    payload.bytes += sizeof(*block);
    for (const auto& ch : block->ultrasound.channels)
      payload.bytes +=
          sizeof(ch) + VectorBytes(ch.samples) + VectorBytes(ch.ground) + VectorBytes(ch.acoustic);
    for (const auto& ch : block->multimagnetic.channels)
      payload.bytes += sizeof(ch) + VectorBytes(ch.data);
    for (const auto& item : block->hws.items)
      payload.bytes += sizeof(item) + item.name.capacity();
  }
  return payload;
}

}  // namespace bench_support
