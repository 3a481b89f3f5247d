// Every operation of the client that waits for the server, from one table: its failure text, the
// failures of the transport told apart, the deadline of its kind and the stale-handle reopen.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/client_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace client_test;
using namespace quorvex_data_lib;

struct OperationCase
{
  const char* method;
  const char* failure;  // the operation's own text and its separator, before the status
  DeadlineKind kind;    // the deadline that bounds it
  std::function<void(QuorvexData&)> run;
  // Runs before the failure is arranged; its result is handed to `run` through `prepared`.
  std::function<int(QuorvexData&)> prepare = nullptr;
  // Whether running out its deadline is a failure of the transport (the server does not answer)
  // or of the operation alone (a reply that grows with the recording took too long).
  bool deadline_is_transport = true;
  // Whether running out its deadline counts the server as silent: not for a reply that grows with
  // the recording, nor for a read-out, whose deadline is the user's patience with a cursor.
  bool deadline_means_silent = true;
};

int prepared = 0;

const OperationCase kOperations[] = {
    {"GetDataInfo", "Failed to get data info: ", &Deadlines::call,
     [](QuorvexData& c) {
       DataInfo info;
       c.fetch_info(info);
     }},
    {"GetDataRange", "Failed to get fetch coords range: ", &Deadlines::call,
     [](QuorvexData& c) {
       DataRange r;
       c.fetch_coords(r);
     }},
    {"GetData", "Failed to get block [1000-5096]: ", &Deadlines::block,
     [](QuorvexData& c) {
       Ultrasound us;
       c.get_block(1000, 0, &us, nullptr, nullptr, nullptr, nullptr);
     }},
    {"GetData", "Failed to get block [3000-4000]: ", &Deadlines::block,
     [](QuorvexData& c) {
       DataBlock block;
       std::string error;
       bool transport = false;
       if (!c.get_block(3000, 4000, block, &error, &transport)) {
         if (transport)
           throw TransportError(error);
         throw std::runtime_error(error);
       }
     }},
    {"GetPathCoord", "Failed to request Path Coord: ", &Deadlines::readout,
     [](QuorvexData& c) {
       std::map<int, std::optional<PathCoord>> coords{{500, std::nullopt}};
       c.get_path_coords(coords);
     },
     nullptr, true, false},
    {"GetGpsData", "Failed to request Gps Coord: ", &Deadlines::readout,
     [](QuorvexData& c) {
       std::vector<GpsPoint> points;
       c.get_gps_coords(1000, points);
     },
     nullptr, true, false},
    {"GetNotebook", "Failed to get Notebook\n", &Deadlines::notebook,
     [](QuorvexData& c) { c.get_notebook([](const NotebookRecord&) { return true; }); }, nullptr,
     false, false},
    {"UpdateNotebookRecords", "Failed to save Notebook\n", &Deadlines::call,
     [](QuorvexData& c) { c.save_note_record(NotebookRecord{}); }},
    {"RemoveNotebookRecords", "Failed to remove Notebook: ", &Deadlines::call,
     [](QuorvexData& c) { c.remove_note_record(prepared); },
     [](QuorvexData& c) { return c.save_note_record(NotebookRecord{}).id; }},
    {"GetVideoChannelsDesc", "Failed to get video channels description: ", &Deadlines::call,
     [](QuorvexData& c) { c.open_video(); }},
    {"GetVideoFrames", "Failed to get video frames: ", &Deadlines::block,
     [](QuorvexData& c) {
       c.get_frames(0, 0, std::nullopt, 2,
                    [](int, int, const uint8_t*, unsigned long long) { return true; });
     }},
};

class Operations : public ClientTest, public ::testing::WithParamInterface<size_t>
{
protected:
  const OperationCase& op() const { return kOperations[GetParam()]; }

  std::unique_ptr<QuorvexData> open_prepared()
  {
    auto client = open();
    if (op().prepare)
      prepared = op().prepare(*client);
    server.control().ResetCounters();
    return client;
  }
};

TEST_P(Operations, FailureTextIsOperationThenStatus)
{
  auto client = open_prepared();
  server.control().FailNext(op().method, 1, grpc::StatusCode::UNAVAILABLE, "boom");
  EXPECT_EQ(error_text([&] { op().run(*client); }), std::string(op().failure) + "14: boom");
  EXPECT_EQ(server.control().Calls("OpenData"), 0);
}

// The failure of the transport is told apart from a failure the server answered.
TEST_P(Operations, TransportFailuresAreTransportErrors)
{
  auto client = open_prepared();
  const std::pair<grpc::StatusCode, bool> cases[] = {
      {grpc::StatusCode::UNAVAILABLE, true},
      {grpc::StatusCode::CANCELLED, true},
      {grpc::StatusCode::DEADLINE_EXCEEDED, op().deadline_is_transport},
      {grpc::StatusCode::INTERNAL, false},
      {grpc::StatusCode::INVALID_ARGUMENT, false},
      {grpc::StatusCode::RESOURCE_EXHAUSTED, false},
  };
  WatchNews watch(*client);
  for (const auto& [code, transport] : cases) {
    server.control().FailNext(op().method, 1, code, "x");
    try {
      op().run(*client);
      ADD_FAILURE() << "no failure for code " << code;
    } catch (const TransportError&) {
      EXPECT_TRUE(transport) << code;
    } catch (const std::runtime_error&) {
      EXPECT_FALSE(transport) << code;
    }
    // A failure for want of an answer sends the watch's probe (a GetDataRange): its answer comes
    // before the next failure is set.
    EXPECT_TRUE(watch.wait_until(true)) << code;
  }
}

// A server that takes the call and answers late: every operation ends by the deadline of its
// kind in the usual failure, and only by that one: with every other deadline short and its own
// long, it waits for the answer. The opening and the preparation run under the default deadlines.
TEST_P(Operations, ServerThatDoesNotAnswerEndsByTheDeadlineOfItsKind)
{
  using namespace std::chrono_literals;
  auto client = open_prepared();
  // The server holds the call until the test lets it go, so that no answer can beat the short
  // deadline however slow the machine: a client that waited for one would hang here.
  Deadlines own_short = all_deadlines(10min);
  own_short.*op().kind = 100ms;
  client->set_deadlines(own_short);
  server.control().HoldCalls(true, op().method);
  try {
    op().run(*client);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), std::string(op().failure) + "4: Deadline Exceeded");
    EXPECT_EQ(dynamic_cast<const TransportError*>(&e) != nullptr, op().deadline_is_transport);
  }
  // A slow reply is no sign of a silent server.
  EXPECT_EQ(client->answering(), !op().deadline_means_silent);
  server.control().HoldCalls(false);
  ASSERT_TRUE(wait_for_held_calls(server.control(), 0));

  // The answer is let go only once the call has waited several times the other deadlines, which
  // have then run out however slow the machine is.
  Deadlines others_short = all_deadlines(100ms);
  others_short.*op().kind = 10min;
  client->set_deadlines(others_short);
  server.control().HoldCalls(true, op().method);
  std::thread let_go([&] {
    if (wait_for_held_calls(server.control(), 1))
      std::this_thread::sleep_for(400ms);
    server.control().HoldCalls(false);
  });
  // (A repeated removal may be refused: the late one went through meanwhile.)
  EXPECT_EQ(error_text([&] { op().run(*client); }).find("Deadline"), std::string::npos);
  let_go.join();
  client.reset();
}

TEST_P(Operations, StaleHandleIsReopenedAndRepeatedOnce)
{
  auto client = open_prepared();
  server.control().DropAllHandles();
  EXPECT_EQ(error_text([&] { op().run(*client); }), "<no exception>");
  EXPECT_EQ(server.control().Calls("OpenData"), 1);
  EXPECT_EQ(server.control().Calls(op().method), 2);
}

INSTANTIATE_TEST_SUITE_P(All, Operations, ::testing::Range<size_t>(0, std::size(kOperations)));

}  // namespace
