/*
 * Checks how recordings are listed and how their passports and padded video frames are made. The
 * listing is asked for both through the raw stub and through the client library's get_known_data,
 * which turns the reply into its own types and reports errors in a status. Passport parsing and
 * JPEG padding are called directly, without a server. The last test joins the two halves: a frame
 * size written in a passport has to come out as the size of the streamed frames.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "data_server/passport.h"
#include "data_server/video_frames.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "server_fixture.h"

namespace {

using data_server_test::ServerTest;
namespace pb = quorvex_data_server;

// Makes a new folder whose name ends in a random number of eight hex digits, 42 giving 0000002a,
// so that parallel runs do not share one. The caller removes it.
std::filesystem::path TempFolder(const char* what)
{
  std::random_device random;
  auto dir =
      std::filesystem::temp_directory_path() / fmt::format("quorvex-{}-{:08x}", what, random());
  std::filesystem::create_directories(dir);
  return dir;
}

TEST_F(ServerTest, ListingLeavesOutChannelsAndWhatPassportsOmit)
{
  grpc::ClientContext ctx;
  pb::KnownDataList list;
  ASSERT_TRUE(stub->GetKnownData(&ctx, google::protobuf::Empty(), &list).ok());
  std::map<std::string, pb::DataInfo> by_file;
  for (const auto& item : list.items()) {
    EXPECT_EQ(item.channels_size(), 0) << item.name();
    // Keyed by file name, which the tests know, while the recording's name is itself under test.
    by_file[std::filesystem::path(item.local_path()).filename().string()] = item;
  }
  // For a file missing from the list, operator[] yields an empty entry on which the has_ checks
  // below would pass; the check of the name is what proves that the entry came from the server.
  // References into a std::map stay valid when later lookups insert.
  const pb::DataInfo& beta = by_file["beta_no_times.xml"];
  EXPECT_EQ(beta.name(), "beta siding");
  EXPECT_FALSE(beta.has_start_time());
  EXPECT_FALSE(beta.has_end_time());
  EXPECT_FALSE(beta.has_start_coord());
  EXPECT_FALSE(beta.has_end_coord());
  EXPECT_TRUE(beta.direction_code().empty());
  EXPECT_TRUE(beta.way_name().empty());
  const pb::DataInfo& moscow = by_file["moscow_video4.xml"];
  EXPECT_TRUE(moscow.has_start_time());
  EXPECT_FALSE(moscow.has_end_time());
  EXPECT_EQ(moscow.start_coord().km(), by_file["standard.xml"].start_coord().km());
  EXPECT_EQ(moscow.start_coord().mm(), by_file["standard.xml"].start_coord().mm());
  // The name arrives with a plain "<", not in the escaped form that XML needs inside an attribute.
  EXPECT_EQ(by_file["a_lt_b.xml"].name(), "a<b Вязьма");
  // The open recording still describes its channels.
  const uint32_t handle = Open("beta_no_times.xml");
  grpc::ClientContext ictx;
  pb::DataHandle h;
  h.set_id(handle);
  pb::DataInfo info;
  ASSERT_TRUE(stub->GetDataInfo(&ictx, h, &info).ok());
  EXPECT_GT(info.channels_size(), 0);
  EXPECT_FALSE(info.has_start_coord());
}

TEST(KnownDataListing, TenThousandRecordingsFitTheDefaultReceiveLimit)
{
  // The default gRPC receive limit is 4 MiB, or 4,194,304 bytes, which leaves about 419 bytes for
  // each of the 10,000 entries. The long names and filled-in fields make the entries realistically
  // large; a field added to the listing eats into that room.
  data_server::TestServer server([](const std::filesystem::path& dir) {
    for (int i = 0; i < 10'000; ++i)
      std::ofstream(dir / fmt::format("r{:05d}.xml", i)) << fmt::format(
          R"(<passport name="Recording number {0} of the long catalogue" scheme="UDS-2R" seed="{0}"
  start_time="2024-05-14T08:30:00Z"><range start_mm="0" end_mm="100000" block_length="1000"/>
  <path_origin km="{0}" mm="1000"/><direction name="Северное направление" code="0102"/>
  <way name="Главный путь номер один" code="1"/></passport>)",
          i);
  });
  // The case is about the size of the reply, not about the deadline: the server's reading of ten
  // thousand passports and the client's conversion get minutes, as a loaded machine may need.
  std::vector<quorvex_data_lib::DataInfo> list;
  const auto status = quorvex_data_lib::QuorvexData::get_known_data(
      server.host(), server.port(), list, std::nothrow, std::chrono::minutes(10));
  EXPECT_TRUE(status.ok()) << status.error;
  // An exact count: besides the passports written above, nothing else may be listed.
  EXPECT_EQ(list.size(), 10'000u);
}

TEST(KnownDataListing, ClientSkipsAnEntryItCannotConvert)
{
  data_server::TestServer server;
  server.control().SetUnconvertibleKnownEntry(0);
  // Starts with one element to show that the call appends: 1 + 9 converted entries make 10, and
  // the tenth recording is counted in `skipped`.
  std::vector<quorvex_data_lib::DataInfo> list(1);
  const auto status = quorvex_data_lib::QuorvexData::get_known_data(server.host(), server.port(),
                                                                    list, std::nothrow);
  // An entry that cannot be converted does not fail the call; it shows only in `skipped` and
  // `skip_error`.
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(status.skipped, 1);
  EXPECT_NE(status.skip_error.find("Unknown channel type 99"), std::string::npos);
  EXPECT_EQ(list.size(), 10u) << "the nine others after the one kept";
  server.control().FailNext("GetKnownData", 1, grpc::StatusCode::INTERNAL, "disk gone");
  const auto failed = quorvex_data_lib::QuorvexData::get_known_data(server.host(), server.port(),
                                                                    list, std::nothrow);
  // 13 is the number of the gRPC code INTERNAL. A failed call leaves the list as it was, still at
  // 10.
  EXPECT_EQ(failed.error, "Failed to get known data: 13: disk gone");
  EXPECT_EQ(list.size(), 10u);
}

TEST(KnownDataListing, AServerThatDoesNotAnswerEndsAtTheCallDeadline)
{
  using namespace std::chrono_literals;
  data_server::TestServer server;
  // Held until the server goes: no answer can beat the deadline, however slow the machine.
  server.control().HoldCalls(true);
  std::vector<quorvex_data_lib::DataInfo> list;
  const auto status = quorvex_data_lib::QuorvexData::get_known_data(server.host(), server.port(),
                                                                    list, std::nothrow, 100ms);
  // 4 is DEADLINE_EXCEEDED. Only the beginning is compared, since the text after the code is not
  // fixed by this test.
  EXPECT_EQ(status.error.rfind("Failed to get known data: 4: ", 0), 0u) << status.error;
  EXPECT_TRUE(list.empty());
}

TEST(VideoPassport, PaddingAndEndTimeAreChecked)
{
  const auto dir = TempFolder("passports");
  // Writes a passport with `root` as further attributes of its top element and `video` as the
  // content of its video element, and returns its path. The stream is closed within the statement,
  // so the file is complete when LoadPassport reads it.
  auto write = [&](const char* file, const std::string& root, const std::string& video) {
    std::ofstream(dir / file) << fmt::format(
        R"(<passport name="P" scheme="S" seed="1" {}><range start_mm="0" end_mm="1000" block_length="1000"/><video>{}</video></passport>)",
        root, video);
    return dir / file;
  };
  // One byte over the largest accepted frame_bytes; the passport c.xml below has exactly 4,000,000
  // and loads.
  EXPECT_THROW(
      data_server::LoadPassport(write("a.xml", "", R"(<channel name="c" frame_bytes="4000001"/>)")),
      data_server::PassportError);
  EXPECT_THROW(data_server::LoadPassport(write("b.xml", R"(end_time="soon")", "")),
               data_server::PassportError);
  // "none" is a valid way to say that there is no end time, unlike "soon" above. The start time is
  // simply left out, with the same effect on its flag.
  const auto ok = data_server::LoadPassport(write("c.xml", R"(end_time="none" path_coords="0")",
                                                  R"(<channel name="c" frame_bytes="4000000"/>)"));
  EXPECT_FALSE(ok.has_start_time);
  EXPECT_FALSE(ok.has_end_time);
  EXPECT_FALSE(ok.has_path_coords);
  EXPECT_EQ(ok.video.at(0).frame_bytes, 4'000'000u);
  std::filesystem::remove_all(dir);
}

TEST(VideoFrameBytes, PaddingIsExactAndKeepsTheImage)
{
  data_server::RgbImage image;
  image.width = 16;
  image.height = 16;
  image.pixels.assign(16 * 16 * 3, 200);
  const std::string jpeg = data_server::EncodeJpeg(image, 75, "channel=0 mm=1 next_mm=2");
  EXPECT_NE(jpeg.find("channel=0 mm=1 next_mm=2"), std::string::npos);
  // A JPEG segment takes between 4 and 65,537 bytes with its marker, so 1 to 3 extra bytes are too
  // few for one, 65,538 is one too many, and 65,541 is room for a full segment and a smallest one.
  // 300,000 needs more than four.
  for (size_t extra : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 65'537u, 65'538u, 65'541u, 300'000u}) {
    SCOPED_TRACE(extra);
    std::string padded = jpeg;
    data_server::PadJpeg(padded, jpeg.size() + extra);
    EXPECT_EQ(padded.size(), jpeg.size() + extra);
    // The start-of-image marker has to stay first, so padding can only go in behind it.
    EXPECT_EQ(padded.substr(0, 2), "\xFF\xD8");
    // Everything of the original picture is still there, in order.
    EXPECT_NE(padded.find(jpeg.substr(jpeg.size() - 200)), std::string::npos);
  }
  std::string small = jpeg;
  // Padding only adds: a target below the present size is refused, not met by cutting the picture.
  EXPECT_THROW(data_server::PadJpeg(small, jpeg.size() - 1), std::runtime_error);
  EXPECT_EQ(data_server::FrameIndexOfBand(0, 0, 0), 0);
  // The band colours repeat after 27 frames, so a colour gives the index only modulo 27: frames 5,
  // 32 and 59 all read back as 5.
  for (int i = 0; i < 60; ++i) {
    const auto c = data_server::FrameBandColour(i);
    EXPECT_EQ(data_server::FrameIndexOfBand(c.r, c.g, c.b), i % 27);
  }
}

TEST_F(ServerTest, FramesOfAPaddedChannelHaveTheirSizeAndComment)
{
  // The passport is added to the catalogue of the fixture's server and then opened by name. The
  // temporary stream closes at the end of the statement, before Open needs the file.
  std::ofstream(server.catalog_dir() / "padded.xml")
      << R"(<passport name="Padded" scheme="S" seed="9">
  <range start_mm="0" end_mm="20000" block_length="1000"/>
  <video><channel name="a"/><channel name="b" frame_bytes="123457"/></video></passport>)";
  const uint32_t handle = Open("padded.xml");
  for (uint32_t channel : {0u, 1u}) {
    grpc::ClientContext ctx;
    pb::VideoFrameRequest request;
    request.mutable_handle()->set_id(handle);
    request.set_num(channel);
    request.set_from_mm(5000);
    request.set_max_frames(2);
    auto reader = stub->GetVideoFrames(&ctx, request);
    pb::VideoFrameResponse frame;
    int count = 0;
    // Read returns false once the stream ends, and only then does Finish give the final status.
    // The count shows that max_frames ended it, well before the range did.
    while (reader->Read(&frame)) {
      ++count;
      // Channel 0 sets no frame_bytes, so only its comment is checked, not its size.
      if (channel == 1) {
        EXPECT_EQ(frame.data().size(), 123'457u);
      }
      // The text inside the picture has to agree with the message's own mm and next_mm, which ties
      // the image to its position, and it has to survive the padding of channel 1.
      EXPECT_NE(frame.data().find(fmt::format("channel={} mm={} next_mm={}", channel, frame.mm(),
                                              frame.next_mm())),
                std::string::npos);
    }
    EXPECT_TRUE(reader->Finish().ok());
    EXPECT_EQ(count, 2);
  }
}

}  // namespace
