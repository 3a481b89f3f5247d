// The list of recordings a data server knows: appended to what the caller holds, one named line
// for a server that cannot be reached, and an entry with a text that is not valid UTF-8 left out.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/client_fixture.h"
#include "proto/quorvex_data_server.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace client_test;
using namespace quorvex_data_lib;

TEST_F(ClientTest, KnownDataListsTheCatalogueAndAppends)
{
  std::vector<DataInfo> list(1);
  QuorvexData::get_known_data("", server.port(), list);
  std::set<std::string> names;
  for (size_t i = 1; i < list.size(); ++i)
    names.insert(list[i].name);
  EXPECT_EQ(list.size(), 11u);
  EXPECT_TRUE(names.count("Standard 2 km"));
  EXPECT_TRUE(list[0].name.empty());
}

TEST_F(ClientTest, KnownDataFromAnUnreachableServerWritesOneNamedLine)
{
  const int port = server.port();
  server.Stop();
  std::vector<DataInfo> list(2);
  testing::internal::CaptureStderr();
  QuorvexData::get_known_data(server.host(), port, list);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Failed to get known data: 14: ", 0), 0u) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(list.size(), 2u);
  server.Restart();
}

// The same for the list of known recordings: the entry is left out, counted and named.
TEST_F(ProxiedClientTest, AKnownRecordingWithATextThatIsNotUtf8IsLeftOutAndNamed)
{
  std::vector<DataInfo> all;
  ASSERT_TRUE(QuorvexData::get_known_data(proxy.host(), proxy.port(), all, std::nothrow).ok());
  ASSERT_GE(all.size(), 3u);
  struct Case
  {
    std::function<void(quorvex_data_server::DataInfo&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {[](auto& d) { d.set_name("run \x80"); }, "recording 2: name is not valid UTF-8"},
      {[](auto& d) { d.add_channels()->set_name("\xc0\xaf"); },  // an overlong '/'
       "recording 2: channels.name is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    proxy.SetAlter("GetKnownData", [&](google::protobuf::Message& m) {
      c.spoil(*static_cast<quorvex_data_server::KnownDataList&>(m).mutable_items(1));
    });
    std::vector<DataInfo> list;
    testing::internal::CaptureStderr();
    const auto status = QuorvexData::get_known_data(proxy.host(), proxy.port(), list, std::nothrow);
    std::vector<DataInfo> thrown_list;
    const std::string thrown =
        error_text([&] { QuorvexData::get_known_data(proxy.host(), proxy.port(), thrown_list); });
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(status.ok()) << status.error;
    EXPECT_EQ(status.skipped, 1);
    EXPECT_EQ(status.skip_error, c.reason);
    ASSERT_EQ(list.size(), all.size() - 1);
    EXPECT_EQ(list[0].name, all[0].name);
    EXPECT_EQ(list[1].name, all[2].name);
    EXPECT_EQ(thrown, c.reason);
    EXPECT_EQ(thrown_list.size(), 1u);
  }
}

}  // namespace
