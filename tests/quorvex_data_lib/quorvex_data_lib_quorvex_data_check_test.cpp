// The command-line check program against the bundled data server.

#include "data_server/test_server.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the command-line check program as a child process and checks its exit code and both output
// streams. Each test starts its own data server, builds an argument string from that server's port
// and paths, and gets back one result record holding everything the child produced. One test
// covers a successful run over a recording that starts at a negative coordinate; a parameterised
// one covers failures, which must give exit code 1, an error text and no normal output.
struct CheckRun
{
  // Stays -1 if the program could not be started or did not exit normally, so it matches neither
  // the 0 nor the 1 the tests expect.
  int exit_code = -1;
  std::string out;
  std::string err;
};

CheckRun run_check(const std::string& arguments)
{
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const auto err_file = std::filesystem::temp_directory_path() /
                        ("quorvex_data_check_" + std::to_string(::getpid()) + ".err");
  // popen hands back only standard output, so the shell sends standard error to a file. The
  // arguments are parsed by that shell too.
  const std::string command =
      std::string(QUORVEX_DATA_CHECK_PATH) + " " + arguments + " 2>" + err_file.string();
  CheckRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return run;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.out.append(buffer.data(), n);
  // Waits for the child to end, so the error file is complete before it is read below.
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(err_file);
  std::stringstream text;
  text << err.rdbuf();
  run.err = text.str();
  std::filesystem::remove(err_file);
  return run;
}

// Single quotes make the shell take spaces and special characters literally; the text itself must
// not contain a single quote.
std::string quoted_arg(const std::string& text)
{
  return "'" + text + "'";
}

TEST(QuorvexDataCheck, PrintsDescriptionChannelsAndThreeBlocks)
{
  data_server::TestServer server;
  const CheckRun run = run_check("--host 127.0.0.1 --port " + std::to_string(server.port()) + " " +
                                 quoted_arg(server.passport("negative_start.xml")));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("name: Negative start\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("scheme: UDS-2R\n"), std::string::npos);
  EXPECT_NE(run.out.find("orientation: 1\n"), std::string::npos);
  EXPECT_NE(run.out.find("range: -1500500 .. 498000 mm\n"), std::string::npos);
  EXPECT_NE(run.out.find("block length: 1000 mm\n"), std::string::npos);
  EXPECT_NE(run.out.find("  rail 2 num 30 MULTIMAGNETIC \"MM\""), std::string::npos);
  // The first block is the one that holds the first coordinate, with floor division.
  EXPECT_NE(run.out.find("block -1501000: ultrasound channels "), std::string::npos);
  EXPECT_NE(run.out.find("block -1500000: "), std::string::npos);
  EXPECT_NE(run.out.find("block -1499000: "), std::string::npos);
  // Blocks start at -1501000, -1500000 and -1499000; a fourth would exceed the three expected.
  EXPECT_EQ(run.out.find("block -1498000: "), std::string::npos);
  EXPECT_EQ(run.err, "");
}

struct FailureCase
{
  const char* arguments;  // "{port}" and "{dir}" are replaced
  const char* error_start;
};

class QuorvexDataCheckFailure : public ::testing::TestWithParam<FailureCase>
{};

TEST_P(QuorvexDataCheckFailure, ExitsWithOneAndTheErrorText)
{
  data_server::TestServer server;
  std::string arguments = GetParam().arguments;
  if (const auto pos = arguments.find("{port}"); pos != std::string::npos)
    arguments.replace(pos, 6, std::to_string(server.port()));
  if (const auto pos = arguments.find("{dir}"); pos != std::string::npos)
    arguments.replace(pos, 5, server.catalog_dir().string());
  const CheckRun run = run_check(arguments);
  EXPECT_EQ(run.exit_code, 1);
  // Searching backwards from position 0 can match only there, so this is a prefix test.
  EXPECT_EQ(run.err.rfind(GetParam().error_start, 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
}

// 70000 is above 65535, the highest TCP port, while 12x begins with digits but is not a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuorvexDataCheckFailure,
    ::testing::Values(
        FailureCase{"--port {port} {dir}/missing.xml", "Failed to open data (\""},
        FailureCase{"--port {port}", "usage: quorvex-data-check"},
        FailureCase{"--port 70000 {dir}/standard.xml", "quorvex-data-check: bad port \"70000\""},
        FailureCase{"--port 12x {dir}/standard.xml", "quorvex-data-check: bad port \"12x\""},
        FailureCase{"--colour --port {port} {dir}/standard.xml",
                    "quorvex-data-check: unknown option --colour"},
        FailureCase{"--port {port} {dir}/standard.xml {dir}/no_video.xml",
                    "quorvex-data-check: more than one passport given"}));

}  // namespace
