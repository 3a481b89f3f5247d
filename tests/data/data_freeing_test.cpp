// Freeing off the letting thread: what is handed goes on the freeing thread, all of it before
// that thread is joined, and a recording closed through the closings leaves its cached blocks to
// that thread rather than freeing them on the one that lets it go.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "data/closing_calls.h"
#include "data/data.h"
#include "data/fixture.h"
#include "data/freeing.h"
#include "support/channel_builder.h"
#include "support/wait_until.h"

namespace {

// Tells on which thread it goes.
struct Told
{
  explicit Told(std::vector<std::thread::id>& into) : threads(into) {}
  Told(const Told&) = delete;
  Told& operator=(const Told&) = delete;
  ~Told() { threads.push_back(std::this_thread::get_id()); }
  std::vector<std::thread::id>& threads;
};

// Holds the freeing thread in its destructor until opened (or until it goes itself, so that a
// failed check does not leave the thread held).
class Gate
{
public:
  Gate() : m_opened(m_open.get_future().share()) {}
  ~Gate() { Open(); }
  void Open()
  {
    if (!std::exchange(m_done, true))
      m_open.set_value();
  }
  std::shared_ptr<void> Holder() const
  {
    return std::shared_ptr<int>(new int(0), [opened = m_opened](int* held) {
      opened.wait();
      delete held;
    });
  }

private:
  std::promise<void> m_open;
  std::shared_future<void> m_opened;
  bool m_done = false;
};

TEST(Freeing, WhatIsHandedGoesOnItsThreadAndAllOfItBeforeTheJoin)
{
  std::vector<std::thread::id> threads;
  {
    data::Freeing freeing;
    freeing.Free(nullptr);
    for (int i = 0; i < 3; ++i)
      freeing.Free(std::make_shared<Told>(threads));
  }
  ASSERT_EQ(threads.size(), 3u);
  for (const std::thread::id id : threads)
    EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Freeing, ARecordingClosedThroughTheClosingsLeavesItsBlocksToTheirThread)
{
  auto closings = std::make_unique<data::ClosingCalls>();
  data_test::OfflineRecording rec{{test_support::ChannelBuilder(1, 1)}, 1000, true};
  rec.data->CloseThrough(closings.get());
  std::weak_ptr<const quorvex_data_lib::DataBlock> cached = rec.data->get_block(0, 1000);
  std::shared_ptr<const quorvex_data_lib::DataBlock> viewed = rec.data->get_block(1000, 2000);
  ASSERT_FALSE(cached.expired());
  ASSERT_TRUE(viewed);

  Gate gate;
  closings->Free(gate.Holder());
  rec.data.reset();
  // The freeing thread is held: a block freed by now was freed here.
  EXPECT_FALSE(cached.expired());
  gate.Open();
  EXPECT_TRUE(test_support::WaitUntil([&] { return cached.expired(); }));
  // A block a view still holds goes with the view.
  EXPECT_TRUE(test_support::WaitUntil([&] { return viewed.use_count() == 1; }));
  EXPECT_EQ(viewed->start_mm, 1000);
}

}  // namespace
