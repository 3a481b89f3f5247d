#pragma once

#include <cstdint>

class Data;

namespace bench_support {

constexpr double kMiB = 1024.0 * 1024.0;

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS", "RssAnon"); 0 when absent.
double StatusBytes(const char* field);
// Starts the peak resident set (VmHWM) afresh from the current one.
void ResetPeak();

// The cached blocks of [from, to) and what they hold (the structures and their vectors'
// capacity). A block counts as cached when its HWS values can be had without loading (every block
// of the bundled recordings has them); reading it then is a cache hit, so counting loads nothing.
struct BlockPayload
{
  int blocks = 0;
  double bytes = 0;
};
BlockPayload CachedBlocks(Data& data, int32_t from, int32_t to);

}  // namespace bench_support
