// The GetData arenas kept from call to call: a kept arena comes back with an empty request and
// reply (nothing of the last call shows), a reply larger than the arena's block is built whole
// again after the reuse, and only a bounded number of arenas are kept.

#include "data_server/data_reply_allocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace pb = quorvex_data_server;
using data_server::DataReplyAllocator;
using Holder = grpc::MessageHolder<pb::DataRequest, pb::DataResponse>;

// Fills `reply` with one channel of `samples` samples numbered by their values.
void fill(pb::DataResponse& reply, int samples)
{
  auto* ch = reply.add_ultrasound();
  ch->set_ch_num(3);
  auto* strobe = ch->add_strobes();
  for (int i = 0; i < samples; ++i) {
    auto* s = strobe->add_samples();
    s->set_delay(i % 20000);
    s->set_ampl(i % 200);
  }
}

bool reads_back(const pb::DataResponse& reply, int samples)
{
  if (reply.ultrasound_size() != 1 || reply.ultrasound(0).strobes_size() != 1)
    return false;
  const auto& list = reply.ultrasound(0).strobes(0).samples();
  if (list.size() != samples)
    return false;
  for (int i = 0; i < samples; ++i)
    if (list[i].delay() != i % 20000 || list[i].ampl() != i % 200)
      return false;
  return true;
}

TEST(DataReplyAllocator, AKeptArenaComesBackEmptyAndHoldsLargeRepliesWhole)
{
  DataReplyAllocator allocator;
  // Small, then larger than the first block (it grows), then the same size on the grown block.
  for (int samples : {10, 200000, 200000, 5}) {
    Holder* holder = allocator.AllocateMessages();
    ASSERT_NE(holder->request(), nullptr);
    ASSERT_NE(holder->response(), nullptr);
    EXPECT_EQ(holder->request()->ByteSizeLong(), 0u) << samples;
    EXPECT_EQ(holder->response()->ByteSizeLong(), 0u) << samples;
    holder->request()->set_start_mm(samples);
    fill(*holder->response(), samples);
    EXPECT_TRUE(reads_back(*holder->response(), samples)) << samples;
    holder->Release();
    EXPECT_EQ(allocator.kept_arenas(), 1u);
  }
}

TEST(DataReplyAllocator, KeepsABoundedNumberOfArenas)
{
  DataReplyAllocator allocator;
  std::vector<Holder*> holders;
  for (size_t i = 0; i < DataReplyAllocator::kKeptArenas + 5; ++i) {
    holders.push_back(allocator.AllocateMessages());
    fill(*holders.back()->response(), 100);
  }
  for (auto* holder : holders)
    holder->Release();
  EXPECT_EQ(allocator.kept_arenas(), DataReplyAllocator::kKeptArenas);
}

TEST(DataReplyAllocator, ACallFinishingAfterTheAllocatorIsGoneFreesItsArena)
{
  Holder* holder = nullptr;
  {
    DataReplyAllocator allocator;
    holder = allocator.AllocateMessages();
    fill(*holder->response(), 1000);
  }
  EXPECT_TRUE(reads_back(*holder->response(), 1000));
  holder->Release();  // LeakSanitizer reports the arena if it is neither kept nor freed
}

}  // namespace
