// The reused reply arena: a reply larger than its own block makes the block grow, so that the
// next reply of that size is parsed without heap blocks; the growth is bounded; replies parsed
// after a reset or a growth read back whole.

#include "data_server/reply_arena.h"

#include "proto/quorvex_data_server.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace qds = quorvex_data_server;
using data_server::ReplyArena;

// A serialised reply of one channel with `samples` samples in strobes of 20, each sample's
// values telling its number.
std::string reply_bytes(int samples)
{
  qds::DataResponse msg;
  msg.set_start_mm(1000);
  auto* ch = msg.add_ultrasound();
  ch->set_ch_num(7);
  qds::DataResponse::Ultrasound::Strobe* strobe = nullptr;
  for (int i = 0; i < samples; ++i) {
    if (i % 20 == 0) {
      strobe = ch->add_strobes();
      strobe->set_offset(i / 20);
    }
    auto* s = strobe->add_samples();
    s->set_delay(i % 30000);
    s->set_ampl(i % 255);
  }
  return msg.SerializeAsString();
}

// Parses `bytes` into the arena and checks every sample.
void parse_and_check(ReplyArena& arena, const std::string& bytes, int samples)
{
  auto* reply = google::protobuf::Arena::CreateMessage<qds::DataResponse>(&arena.arena());
  ASSERT_TRUE(reply->ParseFromString(bytes));
  ASSERT_EQ(reply->ultrasound_size(), 1);
  const auto& ch = reply->ultrasound(0);
  EXPECT_EQ(ch.ch_num(), 7);
  int i = 0;
  for (const auto& strobe : ch.strobes()) {
    EXPECT_EQ(strobe.offset(), i / 20);
    for (const auto& s : strobe.samples()) {
      if (s.delay() != i % 30000 || s.ampl() != i % 255) {
        ADD_FAILURE() << "sample " << i << " reads " << s.delay() << "/" << s.ampl();
        return;
      }
      ++i;
    }
  }
  EXPECT_EQ(i, samples);
}

TEST(ReplyArena, SmallRepliesStayInTheFirstBlock)
{
  ReplyArena arena;
  const std::string bytes = reply_bytes(200);
  for (int round = 0; round < 3; ++round) {
    parse_and_check(arena, bytes, 200);
    EXPECT_EQ(arena.arena().SpaceAllocated(), ReplyArena::kBlockBytes);
    arena.reset();
  }
  EXPECT_EQ(arena.block_bytes(), ReplyArena::kBlockBytes);
}

TEST(ReplyArena, AReplyLargerThanTheBlockMakesItGrowOnce)
{
  ReplyArena arena;
  const int samples = 60000;  // a few MiB of messages: more than the first block
  const std::string bytes = reply_bytes(samples);
  parse_and_check(arena, bytes, samples);
  const auto first_use = static_cast<size_t>(arena.arena().SpaceAllocated());
  ASSERT_GT(first_use, ReplyArena::kBlockBytes);
  arena.reset();
  const size_t grown = arena.block_bytes();
  EXPECT_GE(grown, first_use);
  EXPECT_LE(grown, ReplyArena::kMaxBlockBytes);

  // The same reply again, and a smaller one: no heap block beyond the own one, no further growth.
  for (int n : {samples, samples, 500}) {
    parse_and_check(arena, reply_bytes(n), n);
    EXPECT_EQ(static_cast<size_t>(arena.arena().SpaceAllocated()), grown) << n << " samples";
    arena.reset();
    EXPECT_EQ(arena.block_bytes(), grown);
  }
}

TEST(ReplyArena, GrowthStopsAtTheBound)
{
  ReplyArena arena;
  const int samples = 400000;  // tens of MiB of messages
  const std::string bytes = reply_bytes(samples);
  for (int round = 0; round < 2; ++round) {
    parse_and_check(arena, bytes, samples);
    EXPECT_GT(static_cast<size_t>(arena.arena().SpaceAllocated()), ReplyArena::kMaxBlockBytes);
    arena.reset();
    EXPECT_EQ(arena.block_bytes(), ReplyArena::kMaxBlockBytes);
  }
  // Back to small replies: the bounded block holds them.
  parse_and_check(arena, reply_bytes(100), 100);
  EXPECT_EQ(static_cast<size_t>(arena.arena().SpaceAllocated()), ReplyArena::kMaxBlockBytes);
}

}  // namespace
