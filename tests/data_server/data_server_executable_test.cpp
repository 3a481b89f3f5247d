// The quorvex-data-server executable: announces its port, serves, and stops on a signal.
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "server_fixture.h"

namespace data_server_test {
namespace {

struct Child
{
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child Spawn(const std::vector<std::string>& args)
{
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    static const std::string binary = QUORVEX_DATA_SERVER_BINARY;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

int WaitExit(pid_t pid)
{
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ExecutableTest : public ::testing::TestWithParam<int>
{};

TEST_P(ExecutableTest, AnnouncesItsPortServesAndStopsCleanlyOnSignal)
{
  const data_server::TestServer catalogue;  // only for its copied catalogue folder
  Child child = Spawn({"--catalog", catalogue.catalog_dir().string(), "--port", "0"});
  ASSERT_GT(child.pid, 0);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, child.out), nullptr);
  const std::string text = line;
  ASSERT_EQ(text.rfind("listening on 127.0.0.1:", 0), 0u) << text;
  ASSERT_EQ(text.back(), '\n');
  const int port = std::stoi(text.substr(std::string("listening on 127.0.0.1:").size()));
  EXPECT_GT(port, 0);

  auto stub = MakeStub(port);
  grpc::ClientContext ctx;
  google::protobuf::Empty empty;
  pb::KnownDataList list;
  EXPECT_TRUE(stub->GetKnownData(&ctx, empty, &list).ok());
  EXPECT_EQ(list.items_size(), 10);

  kill(child.pid, GetParam());
  EXPECT_EQ(WaitExit(child.pid), 0);
  fclose(child.out);
}

INSTANTIATE_TEST_SUITE_P(Signals, ExecutableTest, ::testing::Values(SIGINT, SIGTERM));

TEST(ExecutableArgs, BadCommandLinesAreRefused)
{
  struct Case
  {
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {{}, 2},
      {{"--catalog"}, 2},
      {{"--port", "12"}, 2},
      {{"--catalog", "/tmp", "--port", "x"}, 2},
      {{"--catalog", "/tmp", "--port", "70000"}, 2},
      {{"--catalog", "/tmp", "--colour", "red"}, 2},
      {{"--catalog", "/nonexistent/catalogue"}, 1},
  };
  for (const Case& c : cases) {
    Child child = Spawn(c.args);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(WaitExit(child.pid), c.exit_code) << ::testing::PrintToString(c.args);
    fclose(child.out);
  }
}

}  // namespace
}  // namespace data_server_test
