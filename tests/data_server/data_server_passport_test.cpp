// Passport reading: times, defaults and the optional description fields.
#include <fstream>

#include "data_server/passport.h"
#include "server_fixture.h"

namespace data_server_test {
namespace {

// Checks how passport text becomes times and description fields. The first test calls the time
// parser directly. The others write a small XML passport into the catalogue directory, open it by
// its path and read the description back through the server. One passport leaves the optional
// parts out and the other fills in some of them, which separates a missing value from an empty
// one.
TEST(PassportTime, UtcTimesAreReadExactlyAndMalformedOnesRefused)
{
  struct Case
  {
    const char* text;
    // An empty optional means refusal; a plain number could not show that, because 0 is the valid
    // result for the epoch itself.
    std::optional<int64_t> seconds;
  };
  // The leap day shows the arithmetic: 11016 whole days up to 2000-02-29 make 951782400 seconds,
  // and noon adds 43200. The time one second before the epoch is refused and does not come back as
  // -1.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2000-02-29T12:00:00Z", 951'825'600},
      {"2024-05-14T08:30:00Z", 1'715'675'400},
      {"2024-12-31T23:59:59Z", 1'735'689'599},
      {"2024-05-14T08:30:00", std::nullopt},
      {"2024-05-14 08:30:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-05-14T24:00:00Z", std::nullopt},
      {"2024-05-14T08:30:00Zjunk", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data_server::ParseUtcTime(c.text), c.seconds) << c.text;
}

TEST_F(ServerTest, MinimalPassportGivesDefaultsAndNoOptionalFields)
{
  const auto file = server.catalog_dir() / "minimal.xml";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before OpenData reads it.
  std::ofstream(file) << "<passport name='Minimal' scheme='S1' seed='7'>"
                         "<range start_mm='1000' end_mm='51000' block_length='500'/></passport>";
  grpc::ClientContext ctx;
  pb::DataPath path;
  path.set_path_psp(file.string());
  pb::DataHandle handle;
  ASSERT_TRUE(stub->OpenData(&ctx, path, &handle).ok());
  grpc::ClientContext ictx;
  pb::DataInfo info;
  ASSERT_TRUE(stub->GetDataInfo(&ictx, handle, &info).ok());
  EXPECT_EQ(info.name(), "Minimal");
  EXPECT_EQ(info.scheme_name(), "S1");
  EXPECT_EQ(info.orientation(), 0);
  EXPECT_EQ(info.left_rail_num(), 1);
  EXPECT_EQ(info.data_range().block_length(), 500);
  EXPECT_FALSE(info.has_direction_name());
  EXPECT_FALSE(info.has_direction_code());
  EXPECT_FALSE(info.has_way_name());
  EXPECT_FALSE(info.has_way_code());
  // Unlike the direction and way fields, the start coordinate is present even without a
  // <path_origin>, and then reads zero.
  ASSERT_TRUE(info.has_start_coord());
  EXPECT_EQ(info.start_coord().km(), 0);
  EXPECT_EQ(info.start_coord().mm(), 0);
  // Without a `rails` attribute the recording has two rails, at nine channels each.
  EXPECT_EQ(info.channels_size(), 18);
}

TEST_F(ServerTest, PassportValuesReachTheDescription)
{
  const auto file = server.catalog_dir() / "one_rail.xml";
  std::ofstream(file)
      << "<passport name='One rail' scheme='S2' seed='9' orientation='1' left_rail_num='1' "
         "rails='1' start_time='2024-01-02T03:04:05Z'>"
         "<range start_mm='-5000' end_mm='45000' block_length='1000'/>"
         "<path_origin km='7' mm='999500'/>"
         "<direction code=''/><way name='Way'/></passport>";
  grpc::ClientContext ctx;
  pb::DataPath path;
  path.set_path_psp(file.string());
  pb::DataHandle handle;
  ASSERT_TRUE(stub->OpenData(&ctx, path, &handle).ok());
  grpc::ClientContext ictx;
  pb::DataInfo info;
  ASSERT_TRUE(stub->GetDataInfo(&ictx, handle, &info).ok());
  EXPECT_EQ(info.orientation(), 1);
  EXPECT_EQ(info.channels_size(), 9);  // one rail: eight ultrasound channels and its magnetic set
  // 2024-01-02 begins at 1704153600, and 03:04:05 adds 11045 seconds.
  EXPECT_EQ(info.start_time().seconds(), 1'704'164'645);
  EXPECT_TRUE(info.has_direction_code());  // present though empty
  EXPECT_EQ(info.direction_code(), "");
  EXPECT_FALSE(info.has_direction_name());
  EXPECT_EQ(info.way_name(), "Way");
  EXPECT_FALSE(info.has_way_code());
  EXPECT_EQ(info.start_coord().km(), 7);
  EXPECT_EQ(info.start_coord().mm(), 999'500);
  pb::DataResponse block;
  // This is the first block of a range that starts below zero, so negative coordinates have to
  // work as block bounds too.
  ASSERT_TRUE(GetData(handle.id(), -5000, -4000, block).ok());
  EXPECT_EQ(block.ultrasound_size(), 8);
  EXPECT_EQ(block.multimagnetic_size(), 8);
}

}  // namespace
}  // namespace data_server_test
