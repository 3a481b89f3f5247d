#include "data_server/reply_arena.h"

#include <algorithm>

namespace data_server {

namespace {

// Blocks the arena takes beyond its own while a reply larger than it is parsed: large ones, so
// that such a reply costs a few heap blocks rather than one per 8 KiB.
constexpr size_t kOverflowBlockBytes = 1024 * 1024;
constexpr size_t kGrowStep = 64 * 1024;

}  // namespace

ReplyArena::ReplyArena(size_t first_block_bytes)
{
  make_arena(first_block_bytes);
}

void ReplyArena::make_arena(size_t block_bytes)
{
  // The old arena goes first: its messages live in the old block.
  m_arena.reset();
  m_block.reset();
  m_block_bytes = block_bytes;
  m_block = std::make_unique_for_overwrite<char[]>(block_bytes);
  google::protobuf::ArenaOptions options;
  options.initial_block = m_block.get();
  options.initial_block_size = block_bytes;
  options.max_block_size = kOverflowBlockBytes;
  m_arena = std::make_unique<google::protobuf::Arena>(options);
}

void ReplyArena::reset()
{
  const size_t used = static_cast<size_t>(m_arena->SpaceAllocated());
  if (used > m_block_bytes && m_block_bytes < kMaxBlockBytes) {
    // A quarter more than the reply took, so that a slightly larger one fits as well.
    const size_t wanted = (used + used / 4 + kGrowStep - 1) / kGrowStep * kGrowStep;
    make_arena(std::min(wanted, kMaxBlockBytes));
    return;
  }
  m_arena->Reset();
}

}  // namespace data_server
