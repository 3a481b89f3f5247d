// The client's opening and closing, the reopen of a handle the server dropped, the pause after
// a frozen server and the cancel of a call in flight, against the bundled data server.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/client_fixture.h"
#include "support/held_clock.h"
#include "support/patience.h"
#include "support/tcp_relay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace client_test;
using namespace quorvex_data_lib;

TEST_F(ClientTest, EmptyHostConnectsToLoopback)
{
  QuorvexData client(server.passport("standard.xml"), "", server.port());
  DataRange range;
  client.fetch_coords(range);
  EXPECT_EQ(range.block_length, 1000);
}

TEST_F(ClientTest, OpenFailureQuotesThePath)
{
  const std::string path = (server.catalog_dir() / "no \"such\" \\ file.xml").string();
  const std::string text = error_text([&] { QuorvexData(path, server.host(), server.port()); });
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  EXPECT_EQ(text.rfind("Failed to open data (" + quoted + ") with error 5: ", 0), 0u) << text;
  EXPECT_EQ(server.control().Calls("CloseData"), 0);
}

TEST_F(ClientTest, PassportPathThatIsNotUtf8FailsBeforeAnythingIsSent)
{
  const std::string path = server.passport("standard.xml") + "\xff";
  EXPECT_THROW(QuorvexData(path, server.host(), server.port()), std::system_error);
  EXPECT_EQ(server.control().Calls("OpenData"), 0);
}

TEST_F(ClientTest, DestructorClosesTheRecordingOnce)
{
  open().reset();
  EXPECT_EQ(server.control().Calls("OpenData"), 1);
  EXPECT_EQ(server.control().Calls("CloseData"), 1);
}

TEST_F(ClientTest, ReopensAfterDroppedHandleWithTheNewHandle)
{
  auto client = open();
  Ultrasound us;
  client->get_block(0, 1000, &us, nullptr, nullptr, nullptr, nullptr);
  server.control().DropAllHandles();
  int start = -1;
  client->get_block(1000, 2000, &us, nullptr, nullptr, &start, nullptr);
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(server.control().Calls("OpenData"), 2);

  const auto requests = server.control().DataRequests();
  ASSERT_EQ(requests.size(), 3u);  // first block, stale attempt, repeat
  EXPECT_EQ(requests[1].handle, requests[0].handle);
  EXPECT_NE(requests[2].handle, requests[0].handle);
  EXPECT_NE(requests[2].handle, 0u);
  EXPECT_EQ(requests[2].start_mm, 1000);

  // The renewed handle keeps working without a further reopen.
  DataRange range;
  client->fetch_coords(range);
  EXPECT_EQ(server.control().Calls("OpenData"), 2);
}

TEST_F(ClientTest, SecondStaleAnswerFailsWithoutThirdAttempt)
{
  auto client = open();
  server.control().FailNext("GetDataInfo", 2, grpc::StatusCode::NOT_FOUND, "No data with id 77");
  DataInfo info;
  EXPECT_EQ(error_text([&] { client->fetch_info(info); }),
            "Failed to get data info: 5: No data with id 77");
  EXPECT_EQ(server.control().Calls("GetDataInfo"), 2);
  EXPECT_EQ(server.control().Calls("OpenData"), 2);
}

TEST_F(ClientTest, NotFoundWithOtherMessageFailsAtOnce)
{
  auto client = open();
  server.control().FailNext("GetDataRange", 1, grpc::StatusCode::NOT_FOUND, "gone");
  DataRange range;
  EXPECT_EQ(error_text([&] { client->fetch_coords(range); }),
            "Failed to get fetch coords range: 5: gone");
  EXPECT_EQ(server.control().Calls("OpenData"), 1);
  EXPECT_EQ(server.control().Calls("GetDataRange"), 1);
}

TEST_F(ClientTest, FailedReopenLeavesClientUsableAndSkipsClose)
{
  auto client = open();
  server.control().DropAllHandles();
  server.control().FailNext("OpenData", 1, grpc::StatusCode::UNAVAILABLE, "busy");
  DataRange range;
  const std::string text = error_text([&] { client->fetch_coords(range); });
  EXPECT_NE(text.find(") with error 14: busy"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("Failed to open data (", 0), 0u) << text;

  client->fetch_coords(range);  // id 0 is stale too: the reopen is tried again
  EXPECT_EQ(range.block_length, 1000);
  EXPECT_EQ(server.control().Calls("OpenData"), 3);

  server.control().DropAllHandles();
  server.control().FailNext("OpenData", 1, grpc::StatusCode::UNAVAILABLE, "busy");
  EXPECT_ANY_THROW(client->fetch_coords(range));
  server.control().ResetCounters();
  client.reset();
  EXPECT_EQ(server.control().Calls("CloseData"), 0);
}

// A server that stops while nothing is asked is seen all the same, and so is its return: the
// client's watch follows the connection, not the calls, and tells its news (nothing polls).
TEST_F(ClientTest, AServerThatStopsWhileNothingIsAskedIsSeenAndSoIsItsReturn)
{
  auto client = open();
  WatchNews watch(*client);
  std::vector<bool> changes;
  client->set_answer_listener([&](bool answering) { changes.push_back(answering); });

  server.Stop();
  ASSERT_TRUE(watch.wait_until(false));
  EXPECT_FALSE(client->answering());
  EXPECT_EQ(changes, std::vector<bool>{false});

  server.Restart();
  ASSERT_TRUE(watch.wait_until(true));
  EXPECT_TRUE(client->answering());
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  DataRange range;
  client->fetch_coords(range);
  EXPECT_EQ(range.block_length, 1000);
}

// A child process of this one, running until the test ends; it inherits every descriptor not
// closed on exec, as a report's opener does.
class ChildProcess
{
public:
  ChildProcess()
  {
    const char* argv[] = {"sleep", "3600", nullptr};
    if (::posix_spawnp(&m_pid, "sleep", nullptr, nullptr, const_cast<char* const*>(argv),
                       environ) != 0)
      m_pid = -1;
  }
  ~ChildProcess()
  {
    if (m_pid <= 0)
      return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return m_pid > 0; }

private:
  pid_t m_pid = -1;
};

// The same through a relay that closes the connection it carries and refuses new ones, as the
// host of a killed server does, while a child process started after the connection was made runs
// on: what the child inherited does not keep the connection open.
TEST_F(ClientTest, AConnectionClosedWhileNothingIsAskedIsSeenWhileAChildProcessRuns)
{
  test_support::TcpRelay relay(server.port());
  auto client = std::make_unique<quorvex_data_lib::QuorvexData>(
      server.passport("standard.xml"), relay.host(), relay.port(), deadlines);
  WatchNews watch(*client);
  ASSERT_TRUE(watch.wait_until(true));
  const ChildProcess child;
  ASSERT_TRUE(child.started());

  relay.Refuse();
  ASSERT_TRUE(watch.wait_until(false));
  EXPECT_FALSE(client->answering());

  relay.Rejoin();
  ASSERT_TRUE(watch.wait_until(true));
  DataRange range;
  client->fetch_coords(range);
  EXPECT_EQ(range.block_length, 1000);
}

// Waits (minutes at most) until the proxy holds `count` calls of `method`.
bool wait_for_held(const test_support::AlteringProxy& proxy, const char* method, int count)
{
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (proxy.Held(method) != count) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A frozen server costs one deadline: the watch's probe goes at once, without anything polling,
// and while it waits nothing else is sent, each call failing at once saying so, however long the
// pause has run; the probe's answer tells when the server is back. The pause runs on the test's
// clock, held still except where the test moves it, so that what it holds back does not depend
// on the machine's speed.
TEST_F(ProxiedClientTest, AFrozenServerIsNotAskedAgainUntilItAnswers)
{
  using namespace std::chrono_literals;
  auto client = open();
  WatchNews watch(*client);
  std::vector<bool> changes;
  client->set_answer_listener([&](bool answering) { changes.push_back(answering); });
  test_support::HeldClock held;
  client->set_clock(held.function());
  client->set_retry_policy({.server_pause = 2s});
  Deadlines deadlines = all_deadlines(10min);
  deadlines.readout = 300ms;
  deadlines.block = 300ms;
  client->set_deadlines(deadlines);

  proxy.Freeze();
  // A read-out that runs out its deadline is only slow: the next call is sent.
  std::map<int, std::optional<PathCoord>> coords{{500, std::nullopt}};
  EXPECT_EQ(error_text([&] { client->get_path_coords(coords); }),
            "Failed to request Path Coord: 4: Deadline Exceeded");
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(client->answering());
  EXPECT_EQ(proxy.Calls("GetDataRange"), 0);
  const int blocks_sent = proxy.Calls("GetData");
  EXPECT_EQ(
      error_text([&] { client->get_block(0, 1000, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "Failed to get block [0-1000]: 4: Deadline Exceeded");
  EXPECT_EQ(proxy.Calls("GetData"), blocks_sent + 1);
  EXPECT_EQ(changes, std::vector<bool>{false});
  // The probe went with nothing polling, and the frozen server holds it.
  ASSERT_TRUE(wait_for_held(proxy, "GetDataRange", 1));

  // Held back: not one of these reaches the server.
  const int before = proxy.TotalCalls();
  DataRange range;
  try {
    client->fetch_coords(range);
    ADD_FAILURE() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Failed to get fetch coords range: 14: the server does not answer");
  }
  std::vector<DataBlock> blocks;
  testing::internal::CaptureStderr();
  const auto outcomes = client->get_blocks({{0, 1000}, {1000, 2000}}, blocks, 16, true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Failed to get block [0-1000]: 14: the server does not answer\n");
  EXPECT_EQ(outcomes,
            (std::vector<QuorvexData::BlockOutcome>{QuorvexData::BlockOutcome::unreachable,
                                                    QuorvexData::BlockOutcome::skipped}));
  EXPECT_EQ(proxy.TotalCalls(), before);
  held.advance(2s - 1ms);
  EXPECT_THROW(client->get_path_coords(coords), TransportError);
  EXPECT_EQ(proxy.TotalCalls(), before);

  // One probe, however often it is polled, and it holds the calls back after the pause too.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(client->poll_server());
  held.advance(1h);
  EXPECT_THROW(client->get_path_coords(coords), TransportError);
  EXPECT_EQ(
      error_text([&] { client->get_block(0, 1000, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "Failed to get block [0-1000]: 14: the server does not answer");
  EXPECT_EQ(proxy.Calls("GetDataRange"), 1);
  EXPECT_EQ(proxy.TotalCalls(), before);

  // Thawed, the probe's answer comes as the watch's news.
  proxy.Thaw();
  ASSERT_TRUE(watch.wait_until(true));
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  client->fetch_coords(range);
  EXPECT_EQ(range.block_length, 1000);
}

// A cancel from another thread ends the call in flight while the server still holds it: the
// opening itself, the notebook read, and the reopen of a stale handle between the two attempts of
// a call (which waited up to the call deadline before). A call started after it sends nothing.
TEST_F(ClientTest, ACancelEndsTheCallInFlightTheOpeningAndTheReopenBetweenAttempts)
{
  struct Case
  {
    const char* name;
    const char* held;   // the method the cancel finds in flight
    bool open_first;    // the client is opened before, not by the call cancelled
    bool drop_handles;  // the server forgets the recording first: the call reopens it
    std::function<void(std::unique_ptr<QuorvexData>&, const std::shared_ptr<CallCancel>&)> run;
  };
  const auto opened = [this](std::unique_ptr<QuorvexData>& client,
                             const std::shared_ptr<CallCancel>& cancel) {
    client = std::make_unique<QuorvexData>(server.passport("standard.xml"), server.host(),
                                           server.port(), deadlines, cancel);
  };
  const Case cases[] = {
      {"the opening", "OpenData", false, false, opened},
      {"the notebook", "GetNotebook", true, false,
       [](std::unique_ptr<QuorvexData>& client, const std::shared_ptr<CallCancel>&) {
         client->get_notebook([](const NotebookRecord&) { return true; });
       }},
      {"the reopen between attempts", "OpenData", true, true,
       [](std::unique_ptr<QuorvexData>& client, const std::shared_ptr<CallCancel>&) {
         DataRange range;
         client->fetch_coords(range);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cancel = std::make_shared<CallCancel>();
    std::unique_ptr<QuorvexData> client;
    if (c.open_first)
      opened(client, cancel);
    if (c.drop_handles)
      server.control().DropAllHandles();
    server.control().HoldCalls(true, c.held);
    std::promise<std::string> failure;
    std::future<std::string> ended = failure.get_future();
    std::thread caller([&] { failure.set_value(error_text([&] { c.run(client, cancel); })); });
    ASSERT_TRUE(wait_for_held_calls(server.control(), 1));
    cancel->cancel();
    // Ended while the server still holds the call: the cancel, not an answer, ended it.
    const bool ended_in_time = ended.wait_for(test_support::kPatience) == std::future_status::ready;
    EXPECT_TRUE(ended_in_time);
    EXPECT_EQ(server.control().HeldCalls(), 1);
    server.control().HoldCalls(false);
    caller.join();
    const std::string text = ended.get();
    EXPECT_NE(text.find("1: "), std::string::npos) << text;
    EXPECT_TRUE(cancel->cancelled());
    if (client) {
      // Whatever is asked after the cancel is not sent.
      server.control().ResetCounters();
      DataInfo info;
      EXPECT_THROW(client->fetch_info(info), TransportError);
      EXPECT_EQ(server.control().Calls("GetDataInfo"), 0);
    }
    ASSERT_TRUE(wait_for_held_calls(server.control(), 0));
  }
}

}  // namespace
