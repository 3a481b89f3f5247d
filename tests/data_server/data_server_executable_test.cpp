// The quorvex-data-server executable: announces its port, serves, and stops on a signal.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "server_fixture.h"
#include "support/temp_folder.h"

namespace data_server_test {
namespace {

// One started server process and the read end of its standard output. Whoever gets it from Spawn
// has to reap the process with WaitExit and close the stream with fclose; nothing here does so on
// its own. The pid stays -1 when no pipe could be made.
struct Child
{
  pid_t pid = -1;
  FILE* out = nullptr;
};

// Forks and runs the server binary with the given arguments, its standard output going into a pipe
// that the parent reads as a stream. It returns at once, without waiting for the server to be
// ready; a caller learns that from the first line read.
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
    // The argument array only points into this string and into `args`, so both have to stay alive
    // until execv has taken them over.
    static const std::string binary = QUORVEX_DATA_SERVER_BINARY;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails. The code 127 differs from the 0, 1 and 2 that the tests
    // expect, and _exit leaves out the exit handlers and buffered output copied from the test
    // process.
    _exit(127);
  }
  // With the parent's write end left open, fgets would never meet the end of the stream after a
  // child that exits without printing.
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

// Blocks until the process ends. A death by signal is given as 128 plus its number, so a server
// killed by an unhandled SIGTERM (15) yields 143 and not the 0 of an orderly stop.
int WaitExit(pid_t pid)
{
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The parameter is the number of the signal that stops the server.
class ExecutableTest : public ::testing::TestWithParam<int>
{};

TEST_P(ExecutableTest, AnnouncesItsPortServesAndStopsCleanlyOnSignal)
{
  const data_server::TestServer catalogue;  // only for its copied catalogue folder
  // Port 0 lets the system choose a free port, so parallel runs do not collide; the real number is
  // read from the announcement.
  Child child = Spawn({"--catalog", catalogue.catalog_dir().string(), "--port", "0"});
  ASSERT_GT(child.pid, 0);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, child.out), nullptr);
  const std::string text = line;
  ASSERT_EQ(text.rfind("listening on 127.0.0.1:", 0), 0u) << text;
  // The newline shows that the whole line fitted into the buffer and the port was not cut short.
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

// The port the child announces on its first line; 0 when it announces none.
int AnnouncedPort(Child& child)
{
  char line[256] = {};
  if (!fgets(line, sizeof line, child.out))
    return 0;
  const std::string prefix = "listening on 127.0.0.1:";
  const std::string text = line;
  return text.rfind(prefix, 0) == 0 ? std::stoi(text.substr(prefix.size())) : 0;
}

// Every file under `dir`, relative to it.
std::set<std::string> FilesUnder(const std::filesystem::path& dir)
{
  // A sorted set makes two listings comparable whatever order the directory is walked in. It holds
  // names only, so a changed content would not show.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files.insert(entry.path().lexically_relative(dir).string());
  return files;
}

// With a folder of notebooks (as the demo runs it, so that a checkout stays clean) a saved record
// goes there and nothing is written into the catalogue; a server started again on that folder
// reads the record back.
TEST(ExecutableNotebooks, AFolderOfNotebooksLeavesTheCatalogueUntouched)
{
  const data_server::TestServer catalogue;  // only for its copied catalogue folder
  const test_support::TempFolder home;
  const std::filesystem::path notebooks = home.path() / "data" / "notebooks";
  const std::set<std::string> before = FilesUnder(catalogue.catalog_dir());
  const std::string passport = catalogue.passport("standard.xml");
  const std::vector<std::string> args = {"--catalog",   catalogue.catalog_dir().string(),
                                         "--notebooks", notebooks.string(),
                                         "--port",      "0"};
  // Opens the passport on a fresh server and gives its notebook, after saving `added` if given.
  const auto notebook_of_a_run = [&](const std::string& added) {
    Child child = Spawn(args);
    // Checks inside this lambda have to be EXPECT: a failed ASSERT returns without a value, which
    // does not compile where a notebook is returned.
    EXPECT_GT(child.pid, 0);
    pb::NotebookResponse notebook;
    const int port = AnnouncedPort(child);
    EXPECT_GT(port, 0);
    if (port > 0) {
      auto stub = MakeStub(port);
      grpc::ClientContext open_ctx;
      pb::DataPath path;
      path.set_path_psp(passport);
      pb::DataHandle handle;
      EXPECT_TRUE(stub->OpenData(&open_ctx, path, &handle).ok());
      if (!added.empty()) {
        grpc::ClientContext save_ctx;
        pb::UpdateNotebookRecordsRequest save;
        *save.mutable_handle() = handle;
        pb::NotebookRecord* record = save.add_records();
        record->set_id(-1);
        record->set_description(added);
        pb::NotebookResponse saved;
        const grpc::Status status = stub->UpdateNotebookRecords(&save_ctx, save, &saved);
        EXPECT_TRUE(status.ok()) << status.error_message();
      }
      grpc::ClientContext get_ctx;
      pb::NotebookRequest get;
      *get.mutable_handle() = handle;
      EXPECT_TRUE(stub->GetNotebook(&get_ctx, get, &notebook).ok());
    }
    // Each run ends its server, so the second run can get the record only from what the first left
    // on disk.
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0);
    fclose(child.out);
    return notebook;
  };

  const pb::NotebookResponse saved = notebook_of_a_run("kept outside the catalogue");
  ASSERT_GT(saved.records_size(), 0);
  EXPECT_EQ(saved.records(saved.records_size() - 1).description(), "kept outside the catalogue");
  EXPECT_EQ(FilesUnder(catalogue.catalog_dir()), before);
  // relative_path drops the leading slash; joining an absolute path would replace the notebooks
  // folder. A passport /tmp/c/standard.xml thus has its notebook at
  // <notebooks>/tmp/c/standard.xml.notebook.
  std::filesystem::path side = notebooks / std::filesystem::path(passport).relative_path();
  side += ".notebook";
  EXPECT_TRUE(std::filesystem::is_regular_file(side)) << side;

  const pb::NotebookResponse read_again = notebook_of_a_run("");
  EXPECT_EQ(read_again.SerializeAsString(), saved.SerializeAsString());
  EXPECT_EQ(FilesUnder(catalogue.catalog_dir()), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, ExecutableTest, ::testing::Values(SIGINT, SIGTERM));

TEST(ExecutableArgs, BadCommandLinesAreRefused)
{
  struct Case
  {
    std::vector<std::string> args;
    int exit_code;
  };
  // Code 2 stands for arguments that are missing, unknown or malformed, 70000 being above the
  // highest port 65535; code 1 for a catalogue folder that does not exist. No signal is sent: each
  // process has to end by itself, or WaitExit blocks.
  const Case cases[] = {
      {{}, 2},
      {{"--catalog"}, 2},
      {{"--port", "12"}, 2},
      {{"--catalog", "/tmp", "--port", "x"}, 2},
      {{"--catalog", "/tmp", "--port", "70000"}, 2},
      {{"--catalog", "/tmp", "--colour", "red"}, 2},
      {{"--catalog", "/nonexistent/catalogue"}, 1},
      {{"--catalog", "/tmp", "--notebooks"}, 2},
      {{"--catalog", "/tmp", "--notebooks", ""}, 2},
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
