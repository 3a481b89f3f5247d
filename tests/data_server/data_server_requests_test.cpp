// Bad requests get a clear status and leave the server serving; known data lists the catalogue.
#include <fstream>

#include "server_fixture.h"

namespace data_server_test {
namespace {

using ::testing::HasSubstr;

// Sends requests that the server must refuse, checks the status code and message, and in several
// tests follows them with a good request to show that serving goes on. Bad passports are written
// into the catalogue while the server runs and then opened by path. The later tests make valid
// requests for the catalogue list, channels, path coordinates and GPS points, and check most of
// the replies by rules such as ranges, counts and distances. Recording calls need a handle from an
// earlier open.
TEST_F(ServerTest, UnknownHandlesGetNoDataWithId)
{
  const uint32_t id = Open("standard.xml");
  // XOR with a non-zero constant always gives a number other than `id`. The last value is the
  // largest uint32_t and could by chance be the open handle, which the check below skips.
  for (const uint32_t bad : {0u, id ^ 0x5a5a5a5au, 4'294'967'295u}) {
    if (bad == id)
      continue;
    pb::DataHandle handle;
    handle.set_id(bad);
    const std::string expected = "No data with id " + std::to_string(bad);
    {
      grpc::ClientContext ctx;
      pb::DataInfo info;
      const grpc::Status s = stub->GetDataInfo(&ctx, handle, &info);
      EXPECT_EQ(s.error_code(), grpc::StatusCode::NOT_FOUND);
      EXPECT_EQ(s.error_message(), expected);
    }
    {
      pb::DataResponse block;
      const grpc::Status s = GetData(bad, 0, 1000, block);
      EXPECT_EQ(s.error_code(), grpc::StatusCode::NOT_FOUND);
      EXPECT_EQ(s.error_message(), expected);
    }
    {
      grpc::ClientContext ctx;
      google::protobuf::Empty empty;
      EXPECT_EQ(stub->CloseData(&ctx, handle, &empty).error_code(), grpc::StatusCode::NOT_FOUND);
    }
  }
}

TEST_F(ServerTest, ClosedHandleIsForgotten)
{
  const uint32_t id = Open("standard.xml");
  pb::DataHandle handle;
  handle.set_id(id);
  grpc::ClientContext ctx;
  google::protobuf::Empty empty;
  ASSERT_TRUE(stub->CloseData(&ctx, handle, &empty).ok());
  pb::DataResponse block;
  // A closed handle gets the same status as one that was never given out.
  EXPECT_EQ(GetData(id, 0, 1000, block).error_code(), grpc::StatusCode::NOT_FOUND);
}

TEST_F(ServerTest, BadGetDataRequestsAreRefused)
{
  const uint32_t id = Open("standard.xml");
  struct Case
  {
    int32_t start, end;
    grpc::StatusCode code;
    const char* text;
  };
  // The third range is 4294967294 mm long, which does not fit int32_t: a 32-bit subtraction would
  // typically wrap to -2 and slip past a length limit. The length has to be worked out in a wider
  // type for this case to be refused.
  const Case cases[] = {
      {2000, 1000, grpc::StatusCode::INVALID_ARGUMENT, "after end"},
      {0, 100'000, grpc::StatusCode::INVALID_ARGUMENT, "longer than"},
      {-2'147'483'647, 2'147'483'647, grpc::StatusCode::INVALID_ARGUMENT, "longer than"},
  };
  for (const Case& c : cases) {
    pb::DataResponse block;
    const grpc::Status s = GetData(id, c.start, c.end, block);
    EXPECT_EQ(s.error_code(), c.code) << c.start;
    EXPECT_THAT(s.error_message(), HasSubstr(c.text));
  }
  // An empty range is no error: nothing but the start comes back.
  pb::DataResponse block;
  ASSERT_TRUE(GetData(id, 5000, 5000, block).ok());
  EXPECT_EQ(block.start_mm(), 5000);
  EXPECT_EQ(block.ultrasound_size(), 0);
  // Far ends of the coordinate axis do not overflow.
  ASSERT_TRUE(GetData(id, 2'147'480'000, 2'147'483'647, block).ok());
  // The range is only 3647 mm long, so the length limit allows it, but it lies far past the
  // recording's end at 2000000 mm and gives no channels. Rounding its end up to a whole 1000 mm
  // block would pass the int32_t maximum.
  EXPECT_EQ(block.ultrasound_size(), 0);
  // The server still serves.
  ASSERT_TRUE(GetData(id, 0, 1000, block).ok());
  EXPECT_GT(block.ultrasound_size(), 0);
}

TEST_F(ServerTest, BadPassportsAreRefusedWithAClearStatus)
{
  const auto dir = server.catalog_dir();
  // Returns the full path of the file it writes, so it can be called inside the table below; all
  // the files therefore exist before the first open.
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  };
  // Used where the range is not what is being tested, so that each passport has one thing wrong
  // and the expected message can only come from that.
  const std::string valid_range = R"(<range start_mm="0" end_mm="1000000" block_length="1000"/>)";
  struct Case
  {
    // Owned strings are needed here, because the paths come from temporaries that are gone once
    // the table is built.
    std::string path;
    grpc::StatusCode code;
    std::string text;
  };
  const Case cases[] = {
      {"", grpc::StatusCode::INVALID_ARGUMENT, "empty passport path"},
      {(dir / "missing.xml").string(), grpc::StatusCode::NOT_FOUND, "missing.xml"},
      {dir.string(), grpc::StatusCode::NOT_FOUND, "Passport not found"},
      {write("broken.xml", "<passport name="), grpc::StatusCode::INVALID_ARGUMENT, "XML error"},
      {write("other_root.xml", "<recording/>"), grpc::StatusCode::INVALID_ARGUMENT,
       "no <passport>"},
      {write("no_seed.xml", "<passport name='a' scheme='s'>" + valid_range + "</passport>"),
       grpc::StatusCode::INVALID_ARGUMENT, "'seed'"},
      {write("bad_seed.xml",
             "<passport name='a' scheme='s' seed='12x'>" + valid_range + "</passport>"),
       grpc::StatusCode::INVALID_ARGUMENT, "not a valid integer"},
      {write("no_range.xml", "<passport name='a' scheme='s' seed='1'/>"),
       grpc::StatusCode::INVALID_ARGUMENT, "no <range>"},
      {write("reversed.xml", "<passport name='a' scheme='s' seed='1'><range start_mm='5' "
                             "end_mm='5' block_length='1000'/></passport>"),
       grpc::StatusCode::INVALID_ARGUMENT, "not after its start"},
      {write("zero_block.xml", "<passport name='a' scheme='s' seed='1'><range start_mm='0' "
                               "end_mm='5000' block_length='0'/></passport>"),
       grpc::StatusCode::INVALID_ARGUMENT, "block_length"},
      {write("bad_time.xml", "<passport name='a' scheme='s' seed='1' start_time='yesterday'>" +
                                 valid_range + "</passport>"),
       grpc::StatusCode::INVALID_ARGUMENT, "start_time"},
      {write("three_rails.xml",
             "<passport name='a' scheme='s' seed='1' rails='3'>" + valid_range + "</passport>"),
       grpc::StatusCode::INVALID_ARGUMENT, "rails"},
      {write("thick_samples.xml", "<passport name='a' scheme='s' seed='1' samples='thick'>" +
                                      valid_range + "</passport>"),
       grpc::StatusCode::INVALID_ARGUMENT, "samples may only be 'dense' or 'sparse': 'thick'"},
  };
  for (const Case& c : cases) {
    grpc::ClientContext ctx;
    pb::DataPath path;
    path.set_path_psp(c.path);
    pb::DataHandle handle;
    const grpc::Status s = stub->OpenData(&ctx, path, &handle);
    EXPECT_EQ(s.error_code(), c.code) << c.path;
    EXPECT_THAT(s.error_message(), HasSubstr(c.text)) << c.path;
    // A failed open leaves the reply at its default, so a refusal never looks like a handle.
    EXPECT_EQ(handle.id(), 0u);
  }
  // A passport path relative to the catalogue opens too, and the server still serves.
  grpc::ClientContext ctx;
  pb::DataPath path;
  // The earlier cases used absolute paths, apart from the empty one; this bare name is looked up
  // in the catalogue directory.
  path.set_path_psp("standard.xml");
  pb::DataHandle handle;
  EXPECT_TRUE(stub->OpenData(&ctx, path, &handle).ok());
}

TEST_F(ServerTest, TooManyPathCoordinatesAreRefused)
{
  grpc::ClientContext ctx;
  pb::PathCoordRequest req;
  req.mutable_handle()->set_id(Open("standard.xml"));
  // The loop includes its upper bound, so it adds 100001 coordinates, one more than the limit
  // named in the message.
  for (int i = 0; i <= 100'000; ++i)
    req.add_system_coords_mm(i);
  pb::PathCoordResponse reply;
  const grpc::Status s = stub->GetPathCoord(&ctx, req, &reply);
  EXPECT_EQ(s.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_THAT(s.error_message(), HasSubstr("100000"));
  EXPECT_EQ(reply.path_coords_size(), 0);
}

TEST_F(ServerTest, SecondServerOnABusyPortFailsToStart)
{
  data_server::ServerOptions options;
  options.catalog_dir = server.catalog_dir().string();
  // The fixture's server already listens on this port. On Linux gRPC by default lets several
  // servers share a port through SO_REUSEPORT, so the refusal expected here depends on that
  // sharing being turned off.
  options.port = server.port();
  EXPECT_THROW(data_server::Server{options}, std::runtime_error);
  // The first one still serves.
  EXPECT_NE(Open("standard.xml"), 0u);
}

TEST_F(ServerTest, KnownDataListsEveryGoodPassportOfTheCatalogue)
{
  // The broken file must be left out of the list without making the whole call fail.
  std::ofstream(server.catalog_dir() / "broken.xml") << "<passport";
  grpc::ClientContext ctx;
  google::protobuf::Empty empty;
  pb::KnownDataList list;
  ASSERT_TRUE(stub->GetKnownData(&ctx, empty, &list).ok());
  // Keying by file name makes the comparison independent of the order in which the server lists
  // its items.
  std::map<std::string, pb::DataInfo> by_file;
  for (const auto& item : list.items())
    by_file[std::filesystem::path(item.local_path()).filename().string()] = item;
  // Keep these names in byte order: the map yields its keys sorted, and the two vectors are
  // compared position by position.
  const std::vector<std::string> expected{
      "a_lt_b.xml",        "beta_no_times.xml",  "block3000.xml", "long_20km.xml",
      "moscow_video4.xml", "negative_start.xml", "no_video.xml",  "readonly_notebook.xml",
      "standard.xml",      "zulu_cyrillic.xml"};
  std::vector<std::string> files;
  for (const auto& [file, item] : by_file)
    files.push_back(file);
  EXPECT_EQ(files, expected);
  EXPECT_EQ(by_file["long_20km.xml"].data_range().end_mm() /
                by_file["long_20km.xml"].data_range().block_length(),
            20'000);
  EXPECT_LT(by_file["negative_start.xml"].data_range().start_mm(), 0);
  EXPECT_EQ(by_file["block3000.xml"].data_range().block_length(), 3000);
  // Each listed path opens.
  for (const auto& item : list.items()) {
    grpc::ClientContext octx;
    pb::DataPath path;
    // The listed path goes back unchanged as the path to open, so a client can use an entry
    // without rebuilding it.
    path.set_path_psp(item.local_path());
    pb::DataHandle handle;
    EXPECT_TRUE(stub->OpenData(&octx, path, &handle).ok()) << item.local_path();
  }
}

TEST_F(ServerTest, ChannelListGivesEachRailItsBandsAndAMultimagneticLane)
{
  grpc::ClientContext ctx;
  pb::DataHandle handle;
  handle.set_id(Open("standard.xml"));
  pb::DataInfo info;
  ASSERT_TRUE(stub->GetDataInfo(&ctx, handle, &info).ok());
  // Several channels of a rail share a band, so a set keeps the distinct band numbers of each
  // rail.
  std::map<int, std::set<int>> areas;
  std::map<int, int> forward, backward;
  for (const auto& c : info.channels()) {
    areas[c.rail()].insert(c.area_num());
    EXPECT_LT(c.delay_min(), c.delay_max());
    if (c.num() == 30) {
      EXPECT_EQ(c.type(), pb::MULTIMAGNETIC);
    } else {
      EXPECT_EQ(c.type(), pb::AMPL_DELAY);
    }
    // A true comparison adds 1 and a false one 0, on counters that start at zero for a new rail. A
    // channel whose trend is 0 counts in neither direction.
    forward[c.rail()] += c.trend() > 0;
    backward[c.rail()] += c.trend() < 0;
  }
  const std::set<int> bands{0, 1, 2, 3, 4};
  EXPECT_EQ(areas[1], bands);
  EXPECT_EQ(areas[2], bands);
  EXPECT_EQ(forward[1], 5);  // the straight probe is recorded as forward
  EXPECT_EQ(backward[1], 3);
  EXPECT_EQ(info.left_rail_num(), 1);
  EXPECT_EQ(info.scheme_name(), "UDS-2R");
  EXPECT_TRUE(info.has_direction_name());
  EXPECT_TRUE(info.has_end_time());
  EXPECT_GT(info.end_time().seconds(), info.start_time().seconds());
}

TEST_F(ServerTest, PathCoordinatesHaveUnevenKilometres)
{
  const uint32_t id = Open("long_20km.xml");
  grpc::ClientContext ctx;
  pb::PathCoordRequest req;
  req.mutable_handle()->set_id(id);
  // One coordinate per metre gives 20000 requests. The extra one added after the loop gets no
  // entry, so the reply still has 20000.
  for (int32_t c = 0; c < 20'000'000; c += 1000)
    req.add_system_coords_mm(c);
  req.add_system_coords_mm(1'000'000'000);  // far beyond the recording: no entry
  pb::PathCoordResponse reply;
  ASSERT_TRUE(stub->GetPathCoord(&ctx, req, &reply).ok());
  ASSERT_EQ(reply.path_coords_size(), 20'000);
  // Find the kilometre lengths from the posts crossed.
  std::vector<int32_t> posts;
  for (int i = 1; i < reply.path_coords_size(); ++i) {
    const auto& prev = reply.path_coords(i - 1);
    const auto& cur = reply.path_coords(i);
    ASSERT_GE(cur.mm(), 0);
    // A kilometre here may be longer than 1000000 mm, so the offset inside it can pass that
    // figure; only the looser bound of 1300000 holds.
    ASSERT_LT(cur.mm(), 1'300'000);
    if (cur.km() != prev.km()) {
      EXPECT_EQ(cur.km(), prev.km() + 1);
      // Subtracting the offset gives the exact place of the post, although coordinates are sampled
      // only once a metre. For example, 545000 reading 1000 mm into its kilometre puts the post at
      // 544000.
      posts.push_back(cur.system_coord() - cur.mm());
    }
  }
  ASSERT_GE(posts.size(), 15u);
  std::set<int32_t> lengths;
  // Starting at 1 pairs each post with the one before it, so the incomplete kilometres at both
  // ends of the recording are not measured.
  for (size_t i = 1; i < posts.size(); ++i)
    lengths.insert(posts[i] - posts[i - 1]);
  // More than half as many different lengths as posts are required: with 20 posts there are 19
  // lengths, of which at least 11 must differ.
  EXPECT_GT(lengths.size(), posts.size() / 2);
  EXPECT_NE(*lengths.begin(), 1'000'000);
}

TEST_F(ServerTest, GpsGivesOnePointPerAskedCoordinateInsideTheRecording)
{
  const uint32_t id = Open("standard.xml");
  // An empty optional leaves the offset unset in the request, which asks for something other than
  // offset 0: the last check below gets points for the whole recording that way.
  auto ask = [&](std::optional<int32_t> offset) {
    grpc::ClientContext ctx;
    pb::GpsDataRequest req;
    req.mutable_handle()->set_id(id);
    if (offset)
      req.set_offset(*offset);
    pb::GpsDataResponse reply;
    // EXPECT is used because ASSERT returns without a value on failure, which does not compile in
    // a lambda that returns a reply.
    EXPECT_TRUE(stub->GetGpsData(&ctx, req, &reply).ok());
    return reply;
  };
  const auto a = ask(1000);
  const auto b = ask(501'000);
  ASSERT_EQ(a.points_size(), 1);
  ASSERT_EQ(b.points_size(), 1);
  // 500 m apart: about 0.0045 degrees of arc.
  const double dlat = (a.points(0).lat() - b.points(0).lat()) * 111'320.0;
  // A degree of longitude shrinks with the cosine of the latitude, while a degree of latitude
  // stays near 111320 m; without the factor the east-west part would come out too long.
  const double dlon = (a.points(0).lon() - b.points(0).lon()) * 111'320.0 *
                      std::cos(a.points(0).lat() * M_PI / 180);
  EXPECT_NEAR(std::hypot(dlat, dlon), 500.0, 50.0);
  // These two offsets lie just outside the recording: one millimetre before its start, and exactly
  // at its end, which is excluded. Both succeed with no points.
  EXPECT_EQ(ask(-1).points_size(), 0);
  EXPECT_EQ(ask(2'000'000).points_size(), 0);
  // Twenty points over 2000000 mm is one for every 100 m on average.
  EXPECT_EQ(ask(std::nullopt).points_size(), 20);
}

}  // namespace
}  // namespace data_server_test
