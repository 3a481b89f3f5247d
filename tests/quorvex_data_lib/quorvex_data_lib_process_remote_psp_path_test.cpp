// The network passport path rule: which paths name a server, and what is resolved.

#include "quorvex_data_lib/process_remote_psp_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorvex_data_lib::remote_path2address;

struct PathCase
{
  const char* path;
  const char* resolved;  // name handed to the resolver, nullptr: no resolution
};

class RemotePath : public ::testing::TestWithParam<PathCase>
{};

TEST_P(RemotePath, ServerNameIsResolvedOnlyForNetworkPaths)
{
  const PathCase& c = GetParam();
  std::vector<std::string> asked;
  const std::string result = remote_path2address(c.path, [&](const std::string& host) {
    asked.push_back(host);
    return "10.0.0." + std::to_string(asked.size());
  });
  if (c.resolved) {
    EXPECT_EQ(asked, std::vector<std::string>{c.resolved});
    EXPECT_EQ(result, "10.0.0.1");
  } else {
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(result, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemotePath,
    ::testing::Values(PathCase{R"(\\srv01\share\runs\a.xml)", "srv01"},
                      PathCase{"//srv01/share/runs/a.xml", "srv01"},
                      PathCase{R"(\/srv01\share)", "srv01"},        // mixed opening pair
                      PathCase{R"(/\srv01/share)", "srv01"},        // closed by the first character
                      PathCase{R"(\\srv01/share/a.xml)", nullptr},  // closing must match the first
                      PathCase{R"(\\srv01)", nullptr},              // nothing after the name
                      PathCase{R"(\\\share\a.xml)", nullptr},       // empty name
                      PathCase{R"(\\a)", nullptr},                  // three characters
                      PathCase{R"(\\a\)", "a"},                     // four characters
                      PathCase{R"(C:\runs\a.xml)", nullptr}, PathCase{"a.xml", nullptr},
                      PathCase{"/home/user/runs/a.xml", nullptr}, PathCase{"", nullptr}));

TEST(RemotePath, UnresolvedNameGivesEmptyAddress)
{
  // ".invalid" never resolves (a reserved top-level name): the system resolver's failure.
  testing::internal::CaptureStderr();
  EXPECT_EQ(remote_path2address(R"(\\nowhere.invalid\share\a.xml)"), "");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string prefix = "Ошибка getaddrinfo: ";
  ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
  // The system's message follows, on one line.
  EXPECT_GT(err.size(), prefix.size() + 2) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST(RemotePath, SystemResolverGivesIpv4OfLocalhost)
{
  EXPECT_EQ(remote_path2address(R"(\\localhost\share\a.xml)"), "127.0.0.1");
}

TEST(RemotePath, SystemResolverIsNotAskedForLocalPaths)
{
  testing::internal::CaptureStderr();
  EXPECT_EQ(remote_path2address("/home/user/a.xml"), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
