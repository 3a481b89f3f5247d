// The recording's read-outs from the client: its description and range, path coordinates (also
// without waiting) and GPS points, and the description's texts and values a lying server sends.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/client_fixture.h"
#include "proto/quorvex_data_server.pb.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace client_test;
using namespace quorvex_data_lib;

TEST_F(ClientTest, ReadsDescriptionAndRange)
{
  auto client = open();
  DataInfo info;
  client->fetch_info(info);
  EXPECT_EQ(info.name, "Standard 2 km");
  EXPECT_EQ(info.scheme_name, "UDS-2R");
  EXPECT_EQ(info.orientation, 0);
  EXPECT_EQ(info.left_rail_num, 1);
  EXPECT_EQ(info.direction_name, "Северное");
  EXPECT_EQ(info.way_code, "1");
  EXPECT_TRUE(info.start_time.has_value());
  EXPECT_FALSE(info.channels.empty());
  std::set<int> rails;
  for (const auto& ch : info.channels)
    rails.insert(ch.rail);
  EXPECT_EQ(rails, (std::set<int>{1, 2}));

  DataRange range;
  client->fetch_coords(range);
  EXPECT_EQ(range.start_mm, 0);
  EXPECT_EQ(range.end_mm, 2000000);
  EXPECT_EQ(range.block_length, 1000);
}

TEST_F(ClientTest, PathCoordsFillAnsweredKeys)
{
  auto client = open();
  std::map<int, std::optional<PathCoord>> coords{{0, std::nullopt}, {1500, std::nullopt}};
  client->get_path_coords(coords);
  ASSERT_TRUE(coords.at(0).has_value());
  ASSERT_TRUE(coords.at(1500).has_value());
  // 1.5 m further along the line than the recording's start.
  const int64_t a = int64_t{coords.at(0)->km} * 1000000 + coords.at(0)->mm;
  const int64_t b = int64_t{coords.at(1500)->km} * 1000000 + coords.at(1500)->mm;
  EXPECT_EQ(std::llabs(b - a), 1500);
}

TEST_F(ClientTest, GpsVectorIsEmptiedEvenOnFailure)
{
  auto client = open();
  std::vector<GpsPoint> points{{1, 2.0, 3.0}};
  server.control().FailNext("GetGpsData", 1, grpc::StatusCode::INTERNAL, "x");
  EXPECT_ANY_THROW(client->get_gps_coords(100, points));
  EXPECT_TRUE(points.empty());
  client->get_gps_coords(100, points);
  for (const auto& p : points)
    EXPECT_EQ(p.offset, 100);
}

// A path request sent without waiting: the caller goes on (other calls included) while the server
// holds it, hears of the answer through its callback and takes it on its own thread, the same
// answer a blocking request gives; one dropped unanswered is cancelled without waiting for the
// server.
TEST_F(ClientTest, APathRequestIsAnsweredWithoutWaiting)
{
  auto client = open();
  std::atomic<int> done{0};
  server.control().HoldCalls(true, "GetPathCoord");
  auto pending = client->start_path_coords({500, 70000}, [&] { ++done; });
  ASSERT_TRUE(wait_for_held_calls(server.control(), 1));
  EXPECT_EQ(done, 0);
  DataRange range;
  client->fetch_coords(range);
  server.control().HoldCalls(false);
  const auto give_up = std::chrono::steady_clock::now() + test_support::kPatience;
  while (done == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(done, 1);
  const auto answers = client->finish_path_coords(*pending);
  std::map<int, std::optional<PathCoord>> expected{{500, std::nullopt}, {70000, std::nullopt}};
  client->get_path_coords(expected);
  for (const auto& [coord, path] : expected) {
    SCOPED_TRACE(coord);
    const auto answer = answers.count(coord) ? answers.at(coord) : std::nullopt;
    ASSERT_EQ(answer.has_value(), path.has_value());
    if (path) {
      EXPECT_EQ(answer->km, path->km);
      EXPECT_EQ(answer->mm, path->mm);
    }
  }
  EXPECT_TRUE(expected.at(500).has_value());

  server.control().HoldCalls(true, "GetPathCoord");
  auto dropped = client->start_path_coords({500}, [&] { ++done; });
  ASSERT_TRUE(wait_for_held_calls(server.control(), 1));
  dropped.reset();
  EXPECT_EQ(done, 2);
  server.control().HoldCalls(false);
  EXPECT_TRUE(client->answering());
}

// A read-out sent without waiting that finds the server down is the only call of a window with
// nothing to load: the client says that the server does not answer, and a read-out answered
// again says that it does.
TEST_F(ProxiedClientTest, AReadOutThatFindsNoServerSaysSo)
{
  auto client = open();
  const auto read_out = [&] {
    std::atomic<bool> done{false};
    auto pending = client->start_path_coords({500}, [&] { done = true; });
    const auto give_up = std::chrono::steady_clock::now() + test_support::kPatience;
    while (!done && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(done);
    try {
      client->finish_path_coords(*pending);
      return true;
    } catch (const TransportError&) {
      return false;
    }
  };
  proxy.SetFailure("GetPathCoord", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
  EXPECT_FALSE(read_out());
  EXPECT_FALSE(client->answering());
  proxy.SetFailure("GetPathCoord", std::nullopt);
  EXPECT_TRUE(read_out());
  EXPECT_TRUE(client->answering());
}

// A lying server's delay offsets that the drawing arithmetic would overflow on are refused where
// the description is converted, with the operation, the recording and the field named.
TEST_F(ProxiedClientTest, HostileChannelFieldsAreRefusedByName)
{
  struct Case
  {
    const char* method;
    std::function<void(google::protobuf::Message&)> alter;
    const char* error;
  };
  const auto channel = [](std::function<void(quorvex_data_server::ChannelInfo&)> set) {
    return [set](google::protobuf::Message& m) {
      set(*static_cast<quorvex_data_server::DataInfo&>(m).mutable_channels(0));
    };
  };
  const Case cases[] = {
      {"GetDataInfo", channel([](auto& c) { c.set_pep_delay(INT32_MAX); }),
       "Value exceeds limit: 2147483647 on pep_delay"},
      {"GetDataInfo", channel([](auto& c) { c.set_const_delay(INT32_MAX); }),
       "Value exceeds limit: 2147483647 on const_delay"},
      {"GetDataInfo", channel([](auto& c) { c.set_const_delay(INT32_MIN); }),
       "Value exceeds limit: -2147483648 on const_delay"},
  };
  auto client = open();
  const std::string operation =
      "Failed to get data info (\"" + server.passport("standard.xml") + "\"): ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    proxy.SetAlter(c.method, c.alter);
    DataInfo info;
    EXPECT_EQ(error_text([&] { client->fetch_info(info); }), operation + c.error);
    proxy.SetAlter(c.method, nullptr);
  }
}

// A text of the description that is not valid UTF-8 costs neither the description nor its
// channel: the bad bytes become U+FFFD, the rest is read as sent, and the text is named.
TEST_F(ProxiedClientTest, ADescriptionTextThatIsNotUtf8IsReplacedAndNamed)
{
  struct Case
  {
    std::function<void(quorvex_data_server::DataInfo&)> spoil;
    const char* field;
    std::function<std::string(const DataInfo&)> read;
    const char* read_as;
  };
  const Case cases[] = {
      {[](auto& d) {
         d.mutable_channels(1)->set_name("N\xff"
                                         "1");
       },
       "channels[2].name", [](const DataInfo& d) { return d.channels.at(1).name; },
       "N\xef\xbf\xbd"
       "1"},
      {[](auto& d) { d.set_name("Line \xc3"); }, "name", [](const DataInfo& d) { return d.name; },
       "Line \xef\xbf\xbd"},
      {[](auto& d) { d.set_way_code("\xed\xa0\x80"); }, "way_code",  // a UTF-16 surrogate
       [](const DataInfo& d) { return d.way_code; }, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  auto client = open();
  DataInfo intact;
  client->fetch_info(intact);
  ASSERT_GE(intact.channels.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    proxy.SetAlter("GetDataInfo", [&](google::protobuf::Message& m) {
      c.spoil(static_cast<quorvex_data_server::DataInfo&>(m));
    });
    DataInfo info;
    std::vector<std::string> replaced;
    testing::internal::CaptureStderr();  // the proxy's protobuf complains as it sends
    EXPECT_EQ(error_text([&] { client->fetch_info(info, &replaced); }), "<no exception>");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(replaced, std::vector<std::string>{std::string(c.field) + " is not valid UTF-8"});
    EXPECT_EQ(c.read(info), c.read_as);
    ASSERT_EQ(info.channels.size(), intact.channels.size());
    EXPECT_EQ(info.channels.back().name, intact.channels.back().name);
    EXPECT_EQ(info.scheme_name, intact.scheme_name);
  }
  proxy.SetAlter("GetDataInfo", nullptr);
  std::vector<std::string> replaced;
  DataInfo again;
  client->fetch_info(again, &replaced);
  EXPECT_TRUE(replaced.empty());
}

}  // namespace
