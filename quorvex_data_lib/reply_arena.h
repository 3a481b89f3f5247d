#pragma once

// A protobuf arena that a client reuses from reply to reply: it starts on a block of its own, so
// after reset() the next reply is parsed into memory already at hand instead of fresh pages.

#include <google/protobuf/arena.h>

#include <cstddef>
#include <memory>

namespace quorvex_data_lib {

class ReplyArena
{
public:
  // Replies up to about this many bytes of messages fit in the arena's own block; larger ones
  // take further blocks from the heap, which reset() gives back.
  static constexpr size_t kBlockBytes = 512 * 1024;

  ReplyArena();
  ReplyArena(const ReplyArena&) = delete;
  ReplyArena& operator=(const ReplyArena&) = delete;

  google::protobuf::Arena& arena() { return *m_arena; }
  // Frees every message made in the arena; its own block is kept for the next reply.
  void reset();

private:
  std::unique_ptr<char[]> m_block;
  std::unique_ptr<google::protobuf::Arena> m_arena;
};

}  // namespace quorvex_data_lib
