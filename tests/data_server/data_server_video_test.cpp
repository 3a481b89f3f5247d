// GetVideoFrames: where the stream starts, where it stops, and cancellation.
#include "server_fixture.h"

namespace data_server_test {
namespace {

// What one call delivered. Frames and status are kept together because a stream may yield frames
// and still end in an error.
struct Stream
{
  std::vector<pb::VideoFrameResponse> frames;
  grpc::Status status;
};

class VideoTest : public ServerTest
{
protected:
  // Runs one call to its end. An empty optional leaves its field unset, which is not the same as
  // zero: a max of 0 asks for no frames, an unset max sets no limit. Callers here pass a max so
  // that a long recording is not read whole.
  Stream Frames(uint32_t id, uint32_t num, int32_t from, std::optional<int32_t> to,
                std::optional<uint32_t> max)
  {
    grpc::ClientContext ctx;
    pb::VideoFrameRequest req;
    req.mutable_handle()->set_id(id);
    req.set_num(num);
    req.set_from_mm(from);
    if (to)
      req.set_to_mm(*to);
    if (max)
      req.set_max_frames(*max);
    auto reader = stub->GetVideoFrames(&ctx, req);
    Stream out;
    pb::VideoFrameResponse frame;
    // Read returns false at the end of the stream and on failure alike; only Finish, called after
    // that, tells them apart.
    while (reader->Read(&frame))
      out.frames.push_back(frame);
    out.status = reader->Finish();
    return out;
  }
};

TEST_F(VideoTest, StreamStartsWithTheFrameThatCoversFromAndFramesFollowEachOther)
{
  const uint32_t id = Open("standard.xml");
  // 1'999'999 is the last millimetre a frame covers, so fewer than five frames may follow and only
  // a non-empty stream is required.
  for (const int32_t from : {0, 1, 12'345, 1'999'999}) {
    const Stream s = Frames(id, 1, from, std::nullopt, 5);
    ASSERT_TRUE(s.status.ok());
    ASSERT_FALSE(s.frames.empty()) << from;
    // A frame covers mm up to but not including next_mm, so a from equal to next_mm belongs to the
    // following frame.
    EXPECT_LE(s.frames[0].mm(), from);
    EXPECT_GT(s.frames[0].next_mm(), from);
    for (size_t i = 0; i < s.frames.size(); ++i) {
      const auto& f = s.frames[i];
      if (i > 0) {
        EXPECT_EQ(f.mm(), s.frames[i - 1].next_mm());
      }
      // The frames touching either end of the recording are exempt from the length limits.
      if (f.next_mm() < 2'000'000 && f.mm() > 0) {
        EXPECT_GE(f.next_mm() - f.mm(), 400);
        EXPECT_LE(f.next_mm() - f.mm(), 800);
      }
      // A JPEG: starts with the SOI marker and ends with EOI.
      ASSERT_GT(f.data().size(), 4u);
      // The cast is needed because char may be signed: 0xFF would then read as -1 and not match.
      EXPECT_EQ(uint8_t(f.data()[0]), 0xFF);
      EXPECT_EQ(uint8_t(f.data()[1]), 0xD8);
      EXPECT_EQ(uint8_t(f.data()[f.data().size() - 2]), 0xFF);
      EXPECT_EQ(uint8_t(f.data()[f.data().size() - 1]), 0xD9);
    }
  }
}

TEST_F(VideoTest, StreamHonoursToAndMaxFrames)
{
  const uint32_t id = Open("standard.xml");
  struct Case
  {
    int32_t from;
    std::optional<int32_t> to;
    std::optional<uint32_t> max;
    // Inclusive bounds, equal where the count is exact.
    size_t min_frames, max_frames;
  };
  // The least count of 4 comes from 800 mm frames starting at 10'000, 10'800, 11'600 and 12'400;
  // the next would start at 13'200, past to.
  const Case cases[] = {
      {10'000, 10'000, 100, 1, 1},         // to inside the first frame
      {10'000, 13'000, 100, 4, 7},         // 3 m of frames of 400..800 mm
      {10'000, 13'000, 2, 2, 2},           // max wins
      {10'000, std::nullopt, 3, 3, 3},     // no to: max alone
      {10'000, 13'000, 0, 0, 0},           // nothing wanted
      {2'000'000, std::nullopt, 5, 0, 0},  // at the end: nothing covers it
  };
  for (const Case& c : cases) {
    const Stream s = Frames(id, 0, c.from, c.to, c.max);
    EXPECT_TRUE(s.status.ok());
    EXPECT_GE(s.frames.size(), c.min_frames) << c.from;
    EXPECT_LE(s.frames.size(), c.max_frames) << c.from;
    for (const auto& f : s.frames)
      if (c.to) {
        // The limit applies to where a frame starts; its end may lie beyond to.
        EXPECT_LE(f.mm(), *c.to);
      }
  }
}

TEST_F(VideoTest, StreamBeforeTheRecordingStartsWithItsFirstFrame)
{
  const uint32_t id = Open("negative_start.xml");
  // A from ahead of the recording is no error, unlike one at its end, which yields nothing.
  const Stream s = Frames(id, 0, -5'000'000, std::nullopt, 1);
  ASSERT_TRUE(s.status.ok());
  ASSERT_EQ(s.frames.size(), 1u);
  EXPECT_EQ(s.frames[0].mm(), -1'500'500);
}

TEST_F(VideoTest, FramesDifferByChannelAndCoordinateAndRepeatExactly)
{
  const uint32_t id = Open("standard.xml");
  // Against this baseline b changes only the channel and c only the coordinate, by 10 m, far more
  // than one frame's length.
  const Stream a = Frames(id, 0, 50'000, std::nullopt, 1);
  const Stream b = Frames(id, 1, 50'000, std::nullopt, 1);
  const Stream c = Frames(id, 0, 60'000, std::nullopt, 1);
  const Stream again = Frames(id, 0, 50'000, std::nullopt, 1);
  // Fatal checks, since indexing an empty vector below would be undefined.
  ASSERT_EQ(a.frames.size(), 1u);
  ASSERT_EQ(b.frames.size(), 1u);
  ASSERT_EQ(c.frames.size(), 1u);
  ASSERT_EQ(again.frames.size(), 1u);
  EXPECT_NE(a.frames[0].data(), b.frames[0].data());
  EXPECT_NE(a.frames[0].data(), c.frames[0].data());
  EXPECT_EQ(a.frames[0].data(), again.frames[0].data());
}

TEST_F(VideoTest, BadVideoRequestsGetAStatus)
{
  const uint32_t id = Open("standard.xml");
  const uint32_t no_video = Open("no_video.xml");
  struct Case
  {
    uint32_t id;
    uint32_t num;
    int32_t from;
    std::optional<int32_t> to;
    grpc::StatusCode code;
  };
  // In order: a channel past 0 and 1, a recording with no channels, to below from, and a handle id
  // that is not open.
  const Case cases[] = {
      {id, 2, 0, std::nullopt, grpc::StatusCode::NOT_FOUND},
      {no_video, 0, 0, std::nullopt, grpc::StatusCode::NOT_FOUND},
      {id, 0, 5000, 4000, grpc::StatusCode::INVALID_ARGUMENT},
      {0, 0, 0, std::nullopt, grpc::StatusCode::NOT_FOUND},
  };
  for (const Case& c : cases) {
    const Stream s = Frames(c.id, c.num, c.from, c.to, 3);
    EXPECT_EQ(s.status.error_code(), c.code) << c.num << " " << c.from;
    // A refused request must fail before it sends a frame.
    EXPECT_TRUE(s.frames.empty());
  }
  // The recording without video lists no channel.
  grpc::ClientContext ctx;
  pb::DataHandle handle;
  handle.set_id(no_video);
  pb::VideoChannelsDesc desc;
  ASSERT_TRUE(stub->GetVideoChannelsDesc(&ctx, handle, &desc).ok());
  EXPECT_EQ(desc.channels_size(), 0);
}

TEST_F(VideoTest, CancelledStreamStopsAndServerServesOn)
{
  const uint32_t id = Open("long_20km.xml");
  {
    grpc::ClientContext ctx;
    pb::VideoFrameRequest req;
    req.mutable_handle()->set_id(id);
    req.set_from_mm(0);  // no to, no max: the whole 20 km unless cancelled
    auto reader = stub->GetVideoFrames(&ctx, req);
    pb::VideoFrameResponse frame;
    int read = 0;
    // Three frames prove that the stream is running before it is cancelled.
    while (read < 3 && reader->Read(&frame))
      ++read;
    EXPECT_EQ(read, 3);
    ctx.TryCancel();
    // Frames already on their way may still arrive after the cancel, so the stream is drained
    // before Finish.
    while (reader->Read(&frame))
      ++read;
    // At 400 to 800 mm a frame, 20 km would give 25'000 to 50'000 frames, so a count below 1000
    // shows an early stop.
    EXPECT_LT(read, 1000);
    EXPECT_EQ(reader->Finish().error_code(), grpc::StatusCode::CANCELLED);
  }
  // The same handle must still work after the cancelled call.
  const Stream s = Frames(id, 0, 0, std::nullopt, 2);
  EXPECT_TRUE(s.status.ok());
  EXPECT_EQ(s.frames.size(), 2u);
}

}  // namespace
}  // namespace data_server_test
