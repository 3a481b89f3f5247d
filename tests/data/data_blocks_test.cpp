/*
 * Checks how coordinates map to fixed-length blocks, which blocks a walk asks for and delivers,
 * and what can be read back from cached ones. A test prepares blocks in an OfflineRecording, calls
 * its Data object, then compares the result with the load requests the fixture recorded in order.
 * Those recorded loads show whether an answer came from the cache or needed a request, so the
 * order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "data/data.h"
#include "data/fixture.h"
#include "support/channel_builder.h"

namespace {

using test_support::ChannelBuilder;

using data_test::OfflineRecording;

// Returning true from the callback keeps the walk going, so the result holds the start of each
// block delivered between the two ends.
std::vector<int32_t> Walk(OfflineRecording& rec, int32_t from, int32_t to)
{
  std::vector<int32_t> visited;
  rec.data->EnumBlocks(from, to, [&](const quorvex_data_lib::DataBlock& block) {
    visited.push_back(block.start_mm);
    return true;
  });
  return visited;
}

TEST(DataBlocksTest, FloorRule)
{
  // Starts are rounded toward negative infinity, not toward zero: -1500 / 1000 must give -2000,
  // while plain integer division would give -1000. The start is 64-bit because the block holding
  // INT_MIN begins at -2147484000, below the int32 range.
  struct Case
  {
    int64_t coord;
    int32_t len;
    int64_t start;
  };
  for (const auto& c : std::vector<Case>{{-1500, 1000, -2000},
                                         {-1000, 1000, -1000},
                                         {-1, 1000, -1000},
                                         {0, 1000, 0},
                                         {999, 1000, 0},
                                         {1000, 1000, 1000},
                                         {2500, 3000, 0},
                                         {-1, 3000, -3000},
                                         {INT_MIN, 1000, -2147484000LL},
                                         {INT_MAX, 1000, 2147483000LL}})
    EXPECT_EQ(Data::BlockStart(c.coord, c.len), c.start) << c.coord << " / " << c.len;
}

TEST(DataBlocksTest, EnumBlocksVisitsFromHoldingBlockToHoldingBlock)
{
  struct Case
  {
    int32_t from, to;
    std::vector<int32_t> starts;
  };
  // Both ends are first mapped to their blocks and then compared. That is why 10..5 still visits
  // block 0, which holds both, while 1500..900 visits nothing, as block 1000 lies after block 0.
  for (const auto& c : std::vector<Case>{{2500, 2500, {2000}},
                                         {-1500, -1, {-2000, -1000}},
                                         {0, 999, {0}},
                                         {0, 1000, {0, 1000}},
                                         {10, 5, {0}},
                                         {1500, 900, {}},
                                         {-1, 0, {-1000, 0}}}) {
    OfflineRecording rec({ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY)}, 1000, true);
    EXPECT_EQ(Walk(rec, c.from, c.to), c.starts) << c.from << ".." << c.to;
    EXPECT_EQ(rec.load_starts(), c.starts);
    for (const auto& load : rec.loads)
      EXPECT_EQ(load.second, load.first + 1000);
  }
}

TEST(DataBlocksTest, EnumBlocksStopsOnFalseAndSkipsMissingBlocks)
{
  OfflineRecording rec({ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY)}, 1000);
  rec.block(0);
  rec.block(2000);
  rec.block(3000);
  int calls = 0;
  // Returning false after block 0 must also stop further requests, so the only recorded load is 0
  // although the range runs to 5000.
  rec.data->EnumBlocks(0, 5000, [&](const quorvex_data_lib::DataBlock&) {
    ++calls;
    return false;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rec.load_starts(), std::vector<int32_t>{0});
  // Block 1000 was never prepared; the walk passes over it and goes on to 2000 instead of ending
  // there.
  EXPECT_EQ(Walk(rec, 0, 3500), (std::vector<int32_t>{0, 2000, 3000}));
}

TEST(DataBlocksTest, WalkNearTheIntLimitsEnds)
{
  OfflineRecording top({ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY)}, 1000, true);
  // The last representable block starts at 2147483000; the next start would wrap around in 32 bits.
  EXPECT_EQ(Walk(top, INT_MAX - 1500, INT_MAX), (std::vector<int32_t>{2147482000, 2147483000}));
  ASSERT_EQ(top.loads.size(), 2u);
  // 2147483000 + 1000 does not fit in 32 bits, so the end of the last request is cut to INT_MAX.
  EXPECT_EQ(top.loads.back().second, INT_MAX);

  OfflineRecording bottom({ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY)}, 1000, true);
  // The block holding INT_MIN starts below the int32 range and cannot be asked for.
  EXPECT_EQ(Walk(bottom, INT_MIN, INT_MIN + 2500),
            (std::vector<int32_t>{-2147483000, -2147482000}));
  EXPECT_TRUE(bottom.data->GetHws(INT_MIN, false).items.empty());
}

TEST(DataBlocksTest, InvalidBlockLengthIsRefused)
{
  for (int32_t len : {0, -1000}) {
    Data::Offline offline;
    // The length divides coordinates, so zero and negative values have to be rejected in the
    // constructor, before a block start is computed.
    offline.range.block_length = len;
    try {
      Data data(std::move(offline));
      ADD_FAILURE() << "block length " << len << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("invalid block length"), std::string::npos) << e.what();
    }
  }
}

TEST(DataBlocksTest, HwsCopiesAndChannelHwsReadsCacheOnly)
{
  OfflineRecording rec({ChannelBuilder(1, 2).type(data::Channel::AMPL_DELAY)}, 1000);
  auto& block = rec.block(-2000);
  block.hws.items = {{1, 2, 10, "sensitivity"},
                     {1, 3, 99, "sensitivity"},
                     {1, 2, 5, "gain"},
                     {1, 2, 11, "sensitivity"}};

  // Nothing is cached yet. GetChannelHWS and GetHws with true must return empty without causing a
  // load; GetHws with false below is what brings block -2000 into the cache.
  EXPECT_TRUE(rec.data->GetChannelHWS(-1500, {1, 2}).empty());
  EXPECT_TRUE(rec.data->GetHws(-1500, true).items.empty());
  EXPECT_TRUE(rec.loads.empty());

  const auto hws = rec.data->GetHws(-1500, false);
  ASSERT_EQ(hws.items.size(), 4u);
  EXPECT_EQ(rec.load_starts(), std::vector<int32_t>{-2000});
  // -1001 still belongs to block -2000. Items of channel (1, 3) are left out, and of the two
  // "sensitivity" entries for (1, 2) the later one wins, 11 over 10. -1000 belongs to the next
  // block, which is not cached, so it yields nothing.
  const auto values = rec.data->GetChannelHWS(-1001, {1, 2});
  EXPECT_EQ(values, (std::map<std::string, int32_t>{{"gain", 5}, {"sensitivity", 11}}));
  EXPECT_TRUE(rec.data->GetChannelHWS(-1000, {1, 2}).empty());

  // The copy survives the block leaving the cache.
  for (int32_t i = 0; i < 1001; ++i)
    rec.block(i * 1000);
  // Reading 1001 other blocks pushes block -2000 out of the cache, which the empty GetChannelHWS
  // result confirms.
  for (int32_t i = 0; i < 1001; ++i)
    rec.data->get_block(i * 1000, i * 1000 + 1000);
  EXPECT_TRUE(rec.data->GetChannelHWS(-1500, {1, 2}).empty());
  EXPECT_EQ(hws.items[3].value, 11);
  EXPECT_EQ(hws.items[0].name, "sensitivity");
}

TEST(DataBlocksTest, OfflineRecordingAnswersWithoutServer)
{
  OfflineRecording rec({ChannelBuilder(1, 1).type(data::Channel::AMPL_DELAY)}, 500);
  EXPECT_EQ(rec.data->get_block_len(), 500);
  EXPECT_EQ(rec.data->coords(), (std::pair<int32_t, int32_t>{0, 5000}));
  // One answer comes back for each requested coordinate, the repeated 5 included, so results can
  // be matched to requests by index.
  const auto path = rec.data->GetPathCoords({5, 5, 7});
  ASSERT_EQ(path.size(), 3u);
  EXPECT_FALSE(path[0].has_value());
  EXPECT_TRUE(rec.data->OpenVideo().empty());
  ASSERT_NE(rec.data->GetNotebook(), nullptr);
  EXPECT_TRUE(rec.data->GetNotebook()->records().empty());
  EXPECT_EQ(rec.data->orientation(), data::eGenerator);
}

}  // namespace
