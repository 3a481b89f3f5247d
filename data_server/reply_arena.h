#pragma once

// A protobuf arena that a GetData call reuses from reply to reply: it starts on a block of its
// own, so after reset() the next reply is built in memory already at hand instead of fresh pages.

#include <google/protobuf/arena.h>

#include <cstddef>
#include <memory>

namespace data_server {

class ReplyArena
{
public:
  // The arena's own block at first. Replies up to about this many bytes of messages fit in it;
  // larger ones take further blocks from the heap, and reset() then grows the own block to what
  // the reply took (up to kMaxBlockBytes), so that the next reply of that size fits in it too.
  // Heap blocks given back on every reply are what the allocator hands to the system and takes
  // again, each page faulted in anew.
  static constexpr size_t kBlockBytes = 512 * 1024;
  static constexpr size_t kMaxBlockBytes = 8 * 1024 * 1024;

  explicit ReplyArena(size_t first_block_bytes = kBlockBytes);
  ReplyArena(const ReplyArena&) = delete;
  ReplyArena& operator=(const ReplyArena&) = delete;

  google::protobuf::Arena& arena() { return *m_arena; }
  // Frees every message made in the arena; its own block is kept (grown, when the messages since
  // the last reset needed more) for the next reply.
  void reset();
  // The size of the arena's own block.
  size_t block_bytes() const { return m_block_bytes; }

private:
  void make_arena(size_t block_bytes);

  size_t m_block_bytes = 0;
  std::unique_ptr<char[]> m_block;
  std::unique_ptr<google::protobuf::Arena> m_arena;
};

}  // namespace data_server
