// Channel targets of the stub factory.

#include "quorvex_data_lib/stub_factory.h"

#include <gtest/gtest.h>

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

}  // namespace
