// Channel targets of the stub factory.

#include "quorvex_data_lib/stub_factory.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace {

using quorvex_data_lib::StubFactory;

struct TargetCase
{
  const char* host;
  int port;
  const char* target;
};

class Target : public ::testing::TestWithParam<TargetCase>
{};

// An empty host becomes the loopback address. A bare host with colons gets brackets, so that the
// colon before the port stands apart, and a bracketed one is not wrapped again. Port -1 passes
// through, because make_target only joins the text; the constructor refuses bad ports.
TEST_P(Target, HostAndPortMakeTheTarget)
{
  const TargetCase& c = GetParam();
  EXPECT_EQ(StubFactory::make_target(c.host, c.port), c.target);
}

INSTANTIATE_TEST_SUITE_P(Cases, Target,
                         ::testing::Values(TargetCase{"", 50060, "127.0.0.1:50060"},
                                           TargetCase{"dataserver", 7000, "dataserver:7000"},
                                           TargetCase{"10.1.2.3", -1, "10.1.2.3:-1"},
                                           TargetCase{"::1", 50060, "[::1]:50060"},
                                           TargetCase{"fe80::1%eth0", 5, "[fe80::1%eth0]:5"},
                                           TargetCase{"[::1]", 50060, "[::1]:50060"}));

// A port outside 1..65535 would be dialled modulo 65536 (70000 reaches 4464): it is refused.
TEST(StubFactoryPort, OnlyPortsOneTo65535AreDialled)
{
  for (const int port : {0, -1, 65536, 70000, INT_MAX, INT_MIN}) {
    try {
      StubFactory factory("127.0.0.1", port);
      // Reached only when the constructor did not throw. The failure is recorded without leaving
      // the loop, so the remaining ports are still tried.
      ADD_FAILURE() << port;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()),
                "Invalid data server port " + std::to_string(port) + ": a port lies in 1..65535");
    }
  }
  // Both ends of the range belong to it, so 1 and 65535 must be accepted.
  for (const int port : {1, 50060, 65535})
    EXPECT_NO_THROW(StubFactory("127.0.0.1", port).new_stub()) << port;
}

}  // namespace
