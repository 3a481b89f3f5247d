/*
 * Runs a protobuf arena on a heap block owned beside it, emptied between uses.
 */
#include "quorvex_data_lib/reply_arena.h"

namespace quorvex_data_lib {

namespace {

google::protobuf::ArenaOptions options_on(char* block)
{
  google::protobuf::ArenaOptions options;
  options.initial_block = block;
  options.initial_block_size = ReplyArena::kBlockBytes;
  return options;
}

}  // namespace

// The block is declared before the arena, so it exists first and is freed last.
ReplyArena::ReplyArena()
    : m_block(std::make_unique_for_overwrite<char[]>(kBlockBytes)),
      m_arena(std::make_unique<google::protobuf::Arena>(options_on(m_block.get())))
{}

void ReplyArena::reset()
{
  m_arena->Reset();
}

}  // namespace quorvex_data_lib
