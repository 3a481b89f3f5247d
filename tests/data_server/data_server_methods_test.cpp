// Every method of the protocol on the sample catalogue, and the handle rules they share.
#include <set>

#include "server_fixture.h"

namespace data_server_test {
namespace {

using ::testing::HasSubstr;

// Drives the protocol through the fixture's stub and its Open, GetData and GetNotebook helpers.
// The first test opens one passport twenty times and collects the handles in a set, where a
// repeated number would leave fewer than twenty. The second takes a single handle through the
// data, notebook, GPS and video calls in turn. Closing comes last, because the other calls need
// the handle open.
TEST_F(ServerTest, OpenGivesDistinctNonZeroHandles)
{
  std::set<uint32_t> ids;
  for (int i = 0; i < 20; ++i) {
    const uint32_t id = Open("standard.xml");
    EXPECT_NE(id, 0u);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 20u);
}

TEST_F(ServerTest, EveryUnaryMethodAnswersForAnOpenRecording)
{
  const uint32_t id = Open("standard.xml");
  pb::DataHandle handle;
  handle.set_id(id);
  {
    // The inner scopes give each direct stub call a context of its own, since gRPC does not let a
    // ClientContext serve a second call.
    grpc::ClientContext ctx;
    pb::DataInfo info;
    ASSERT_TRUE(stub->GetDataInfo(&ctx, handle, &info).ok());
    EXPECT_EQ(info.name(), "Standard 2 km");
    EXPECT_EQ(info.local_path(), server.passport("standard.xml"));
    // Two rails, each with eight ultrasound channels and one magnetic set, make 2 * (8 + 1) = 18.
    EXPECT_EQ(info.channels_size(), 18);
    EXPECT_TRUE(info.has_start_time());
    EXPECT_TRUE(info.has_start_coord());
    EXPECT_EQ(info.start_coord().km(), 123);
    EXPECT_EQ(info.start_coord().mm(), 456000);
  }
  {
    grpc::ClientContext ctx;
    pb::DataRange range;
    ASSERT_TRUE(stub->GetDataRange(&ctx, handle, &range).ok());
    EXPECT_EQ(range.start_mm(), 0);
    EXPECT_EQ(range.end_mm(), 2'000'000);
    EXPECT_EQ(range.block_length(), 1000);
  }
  {
    pb::DataResponse block;
    ASSERT_TRUE(GetData(id, 5000, 6000, block).ok());
    EXPECT_EQ(block.start_mm(), 5000);
    EXPECT_EQ(block.ultrasound_size(), 16);
    EXPECT_EQ(block.multimagnetic_size(), 16);
    EXPECT_FALSE(block.hws().empty());
  }
  {
    grpc::ClientContext ctx;
    pb::PathCoordRequest req;
    req.mutable_handle()->set_id(id);
    req.add_system_coords_mm(0);
    req.add_system_coords_mm(1000);
    pb::PathCoordResponse reply;
    ASSERT_TRUE(stub->GetPathCoord(&ctx, req, &reply).ok());
    ASSERT_EQ(reply.path_coords_size(), 2);
    EXPECT_EQ(reply.path_coords(1).system_coord(), 1000);
    EXPECT_EQ(reply.path_coords(1).km(), 123);
    // System coordinate 0 lies at 456000 mm of kilometre 123, so 1000 mm further on reads 457000.
    EXPECT_EQ(reply.path_coords(1).mm(), 457000);
  }
  {
    pb::NotebookResponse notebook;
    ASSERT_TRUE(GetNotebook(id, notebook).ok());
    EXPECT_EQ(notebook.records_size(), 10);
  }
  {
    grpc::ClientContext ctx;
    pb::GpsDataRequest req;
    req.mutable_handle()->set_id(id);
    req.set_offset(12345);
    pb::GpsDataResponse reply;
    ASSERT_TRUE(stub->GetGpsData(&ctx, req, &reply).ok());
    ASSERT_EQ(reply.points_size(), 1);
    EXPECT_EQ(reply.points(0).offset(), 12345);
  }
  {
    grpc::ClientContext ctx;
    pb::VideoChannelsDesc desc;
    ASSERT_TRUE(stub->GetVideoChannelsDesc(&ctx, handle, &desc).ok());
    ASSERT_EQ(desc.channels_size(), 2);
    EXPECT_EQ(desc.channels(0).name(), "cam_left");
  }
  {
    grpc::ClientContext ctx;
    pb::VideoFrameRequest req;
    req.mutable_handle()->set_id(id);
    req.set_from_mm(1000);
    req.set_max_frames(2);
    auto reader = stub->GetVideoFrames(&ctx, req);
    pb::VideoFrameResponse frame;
    int frames = 0;
    while (reader->Read(&frame)) {
      ++frames;
      EXPECT_GT(frame.data().size(), 100u);
    }
    // Read also returns false when a stream breaks off, so only the status from Finish tells a
    // complete stream from a failed one.
    EXPECT_TRUE(reader->Finish().ok());
    EXPECT_EQ(frames, 2);
  }
  {
    grpc::ClientContext ctx;
    google::protobuf::Empty empty;
    ASSERT_TRUE(stub->CloseData(&ctx, handle, &empty).ok());
  }
}

}  // namespace
}  // namespace data_server_test
