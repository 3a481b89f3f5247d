#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "quorvex_data_lib/retry_policy.h"

namespace {

using quorvex_data_lib::RetryPolicy;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// The pauses one owner gives, one after another, starting from `start`.
template <class Growth>
std::vector<milliseconds> pauses(const Growth& growth, milliseconds start, size_t count)
{
  std::vector<milliseconds> result;
  milliseconds pause = start;
  for (size_t i = 0; i < count; ++i) {
    pause = growth.next(pause);
    result.push_back(pause);
  }
  return result;
}

// A block's own pause: the first, then doubled with each answer that is no block, up to the
// longest, where it stays.
TEST(RetryPolicyTest, BlockPauseGrowth)
{
  struct Case
  {
    const char* name;
    RetryPolicy::BlockPause growth;
    std::vector<milliseconds> table;
  };
  const std::vector<Case> cases = {
      {"the program's",
       RetryPolicy{}.block_pause,
       {2s, 4s, 8s, 16s, 32s, 64s, 128s, 256s, 512s, 600s, 600s}},
      {"a short one", {.first = 500ms, .longest = 3s}, {500ms, 1s, 2s, 3s, 3s}},
      {"first is longest", {.first = 5s, .longest = 5s}, {5s, 5s, 5s}},
      {"longest below a doubling", {.first = 300ms, .longest = 500ms}, {300ms, 500ms, 500ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pauses(c.growth, 0ms, c.table.size()), c.table);
  }
}

// The repaint of a view whose tiles lack blocks: it starts at `first` (TileRetry's own start) and
// doubles up to the longest.
TEST(RetryPolicyTest, TileBackOffGrowth)
{
  const RetryPolicy::TileBackOff program;
  EXPECT_EQ(pauses(program, program.first, 5), (std::vector<milliseconds>{2s, 4s, 8s, 8s, 8s}));
  const RetryPolicy::TileBackOff short_one{.first = 5ms, .longest = 40ms};
  EXPECT_EQ(pauses(short_one, short_one.first, 5),
            (std::vector<milliseconds>{10ms, 20ms, 40ms, 40ms, 40ms}));
}

// The program's figures, each of which an owner takes from here alone.
TEST(RetryPolicyTest, ProgramFigures)
{
  constexpr RetryPolicy program;
  EXPECT_EQ(program.block_pause.first, 2s);
  EXPECT_EQ(program.block_pause.longest, 10min);
  EXPECT_EQ(program.server_pause, 2s);
  EXPECT_EQ(program.tiles.poll, 1s);
  EXPECT_EQ(program.tiles.first, 1s);
  EXPECT_EQ(program.tiles.longest, 8s);
  EXPECT_EQ(program.tiles.gather, 250ms);
  ASSERT_TRUE(program.frame_wait.has_value());
  EXPECT_EQ(*program.frame_wait, 100ms);

  // An owner built alone holds nothing back after a silent server, and keeps every other figure.
  constexpr RetryPolicy alone = RetryPolicy::alone();
  EXPECT_EQ(alone.server_pause, 0ms);
  EXPECT_EQ(alone.block_pause.first, program.block_pause.first);
  EXPECT_EQ(alone.block_pause.longest, program.block_pause.longest);
  EXPECT_EQ(alone.tiles.longest, program.tiles.longest);
  EXPECT_EQ(alone.frame_wait, program.frame_wait);
}

}  // namespace
