/*
 * Exercises a cache of video frames that sits between a caller and the server. `SetData` picks the
 * recording, then `GetFrame` returns the stored frame whose span holds the coordinate or asks the
 * server for one. Stored bytes are bounded by a limit, with frames released in the order they were
 * stored. Most tests tell a hit from a miss by how far the catalogue's request counter moved, so
 * the order of the `GetFrame` calls matters.
 */
#include <string>

#include <gtest/gtest.h>

#include "show_video/frame_cache.h"
#include "video_fixture.h"

namespace {

using show_video::FrameCache;

// The last number, where given, is the size of a frame in bytes; the eviction tests compute their
// totals from it.
std::vector<video_test::Passport> Recordings()
{
  return {{"two.xml", 2, 10'000, 200'000},
          {"big.xml", 1, 0, 400'000, 800'000},
          {"small.xml", 1, 0, 400'000, 10'000}};
}

class FrameCacheTest : public video_test::CatalogueTest<Recordings>
{
protected:
  // Loads `count` consecutive frames of channel 0 from the start; returns their starts.
  static std::vector<int> LoadFrames(FrameCache& cache, int count, int from = 0)
  {
    std::vector<int> starts;
    int coord = from;
    for (int i = 0; i < count; ++i) {
      const FrameCache::Node* node = cache.GetFrame(0, coord);
      EXPECT_NE(node, nullptr);
      // A fatal assertion cannot be used in a function that returns a value, so the loop stops by
      // hand and the caller gets a shorter list.
      if (!node)
        break;
      starts.push_back(node->mm);
      // Spans are half-open, so `next_mm` is the first coordinate of the following frame.
      coord = node->next_mm;
    }
    return starts;
  }
};

TEST_F(FrameCacheTest, WithoutRecordingAsksNothing)
{
  FrameCache cache(FrameCache::kDefaultLimit);
  const int64_t before = catalogue().FrameRequests();
  EXPECT_EQ(cache.GetFrame(0, 20'000), nullptr);
  EXPECT_EQ(catalogue().FrameRequests(), before);
}

TEST_F(FrameCacheTest, HitsAndMisses)
{
  auto data = catalogue().Open("two.xml");
  // The cache is given a raw pointer; declaring it after `data` means it is destroyed first.
  FrameCache cache(FrameCache::kDefaultLimit);
  cache.SetData(data.get());
  auto requests = [&] { return catalogue().FrameRequests(); };

  // In span: one load, then hits anywhere in [mm, next_mm).
  int64_t n = requests();
  const FrameCache::Node* frame = cache.GetFrame(0, 50'000);
  ASSERT_NE(frame, nullptr);
  const int mm = frame->mm;
  const int next_mm = frame->next_mm;
  EXPECT_LE(mm, 50'000);
  EXPECT_GT(next_mm, 50'000);
  EXPECT_EQ(requests(), n + 1);
  // The server's comment names the frame.
  const std::string bytes(frame->bytes.begin(), frame->bytes.end());
  EXPECT_NE(bytes.find(fmt::format("channel=0 mm={} next_mm={}", mm, next_mm)), std::string::npos);

  struct Case
  {
    const char* what;
    uint64_t channel;
    int coord;
    bool hit;
  };
  // The cases run in order against one cache, and each relies on what the earlier ones loaded: "at
  // next_mm" misses and stores the frame that "at next_mm again" then hits.
  const Case cases[] = {
      {"frame start", 0, mm, true},
      {"inside", 0, (mm + next_mm) / 2, true},
      {"last mm", 0, next_mm - 1, true},
      {"at next_mm", 0, next_mm, false},
      {"at next_mm again", 0, next_mm, true},
      {"other channel", 1, mm, false},
      {"other channel again", 1, mm + 1, true},
      {"before the first frame", 0, 5'000, false},
      // The server answered with the first frame (start 10000): stored under its own start,
      // so a coordinate before it stays a miss and the frame's start is a hit.
      {"before the first frame again", 0, 9'999, false},
      {"first frame start", 0, 10'000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    n = requests();
    const FrameCache::Node* node = cache.GetFrame(c.channel, c.coord);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(requests(), n + (c.hit ? 0 : 1));
    // Before the recording's start the returned frame does not cover the coordinate, so its start
    // is checked instead.
    if (c.coord >= 10'000)
      EXPECT_TRUE(FrameCache::Covers(*node, c.coord));
    else
      EXPECT_EQ(node->mm, 10'000);
  }
}

TEST_F(FrameCacheTest, BoundByBytesOldestStoredGoesFirst)
{
  auto data = catalogue().Open("big.xml");
  // Room for two frames of 800'000 bytes but not three, which total 2'400'000.
  FrameCache cache(2'097'152);
  cache.SetData(data.get());
  const std::vector<int> starts = LoadFrames(cache, 3);
  // The three newest always stay, above the limit.
  EXPECT_EQ(cache.ByteCount(), 2'400'000u);
  EXPECT_EQ(cache.FrameCount(), 3u);
  // The oldest is asked for again (a hit, which does not protect it).
  int64_t n = catalogue().FrameRequests();
  const FrameCache::Node* first = cache.GetFrame(0, starts[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->bytes.size(), 800'000u);
  EXPECT_EQ(catalogue().FrameRequests(), n);

  // The inner call is a hit that only supplies the end of the third frame; the outer one loads the
  // fourth and pushes out the first.
  LoadFrames(cache, 1, cache.GetFrame(0, starts[2])->next_mm);
  EXPECT_EQ(cache.ByteCount(), 2'400'000u);
  EXPECT_EQ(cache.FrameCount(), 3u);
  n = catalogue().FrameRequests();
  // Checked before `starts[0]`, because loading that one again would release `starts[1]`, by then
  // the oldest.
  cache.GetFrame(0, starts[1]);
  EXPECT_EQ(catalogue().FrameRequests(), n) << "the second-oldest stays";
  cache.GetFrame(0, starts[0]);
  EXPECT_EQ(catalogue().FrameRequests(), n + 1) << "the oldest was released";
}

TEST_F(FrameCacheTest, TwoHundredTenthFrameReleasesTheOldest)
{
  auto data = catalogue().Open("small.xml");
  FrameCache cache(2'097'152);
  cache.SetData(data.get());
  // 209 frames of 10'000 bytes make 2'090'000 and fit; the 210th would bring 2'100'000, above
  // 2'097'152, so one frame goes.
  const std::vector<int> starts = LoadFrames(cache, 210);
  ASSERT_EQ(starts.size(), 210u);
  EXPECT_EQ(cache.ByteCount(), 2'090'000u);
  EXPECT_EQ(cache.FrameCount(), 209u);
  const int64_t n = catalogue().FrameRequests();
  // Again the surviving frame is asked for first, since reloading the released one evicts it.
  cache.GetFrame(0, starts[1]);
  EXPECT_EQ(catalogue().FrameRequests(), n);
  cache.GetFrame(0, starts[0]);
  EXPECT_EQ(catalogue().FrameRequests(), n + 1);
}

TEST_F(FrameCacheTest, LimitZeroKeepsEverything)
{
  auto data = catalogue().Open("big.xml");
  FrameCache cache(0);
  cache.SetData(data.get());
  // 30 × 800'000 = 24'000'000 bytes, all kept: zero means no limit, not an empty cache.
  LoadFrames(cache, 30);
  EXPECT_EQ(cache.ByteCount(), 24'000'000u);
  EXPECT_EQ(cache.FrameCount(), 30u);
}

TEST_F(FrameCacheTest, SetDataEmptiesTheCache)
{
  auto data = catalogue().Open("two.xml");
  FrameCache cache(FrameCache::kDefaultLimit);
  cache.SetData(data.get());
  const std::vector<int> starts = LoadFrames(cache, 3, 10'000);
  EXPECT_EQ(cache.FrameCount(), 3u);
  // Passing the same recording again still drops every frame, so the next `GetFrame` has to ask
  // the server.
  cache.SetData(data.get());
  EXPECT_EQ(cache.FrameCount(), 0u);
  EXPECT_EQ(cache.ByteCount(), 0u);
  const int64_t n = catalogue().FrameRequests();
  cache.GetFrame(0, starts[0]);
  EXPECT_EQ(catalogue().FrameRequests(), n + 1);
  cache.SetData(nullptr);
  EXPECT_EQ(cache.GetFrame(0, starts[0]), nullptr);
}

TEST_F(FrameCacheTest, ServerFailurePassesOnAndStoresNothing)
{
  auto data = catalogue().Open("two.xml");
  FrameCache cache(FrameCache::kDefaultLimit);
  cache.SetData(data.get());
  // Only the next call fails, which lets the same coordinate succeed below.
  catalogue().server().control().FailNext("GetVideoFrames", 1, grpc::StatusCode::INTERNAL, "boom");
  EXPECT_THROW(cache.GetFrame(0, 20'000), std::exception);
  // A failed load must leave no entry behind, or the retry would be answered from the cache
  // instead of the server.
  EXPECT_EQ(cache.FrameCount(), 0u);
  EXPECT_NE(cache.GetFrame(0, 20'000), nullptr);
}

}  // namespace
