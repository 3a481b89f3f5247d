// The recording client against the bundled data server: opening, reading, the stale-handle
// reopen, error texts, video frames, the notebook and the list of known recordings.

#include "quorvex_data_lib/quorvex_data.h"

#include "data_server/test_server.h"
#include "proto/quorvex_data_server.pb.h"
#include "support/altering_proxy.h"
#include "support/held_clock.h"
#include "support/patience.h"
#include "support/released_threads.h"

#include <fmt/format.h>
#include <google/protobuf/text_format.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace quorvex_data_lib;
using data_server::TestServer;

template <class Fn>
std::string error_text(Fn&& fn)
{
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no exception>";
}

class ClientTest : public ::testing::Test
{
protected:
  std::unique_ptr<QuorvexData> open(const std::string& file = "standard.xml")
  {
    return std::make_unique<QuorvexData>(server.passport(file), server.host(), server.port(),
                                         deadlines);
  }

  Deadlines deadlines;
  TestServer server;
};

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

using DeadlineKind = std::chrono::milliseconds Deadlines::*;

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
  }
}

Deadlines all_deadlines(std::chrono::milliseconds value)
{
  Deadlines d;
  for (DeadlineKind kind : {&Deadlines::call, &Deadlines::notebook, &Deadlines::close,
                            &Deadlines::readout, &Deadlines::block, &Deadlines::batch_idle})
    d.*kind = value;
  return d;
}

// Waits (minutes at most) until `count` calls are held by the server.
bool wait_for_held_calls(data_server::TestControl& control, int count)
{
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (control.HeldCalls() != count) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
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

TEST_F(ClientTest, BlockFormReportsFailureWithoutTouchingTheBlock)
{
  auto client = open();
  server.control().FailNext("GetData", 1, grpc::StatusCode::INTERNAL, "disk");
  DataBlock block;
  block.start_mm = 77;
  block.hws.items.push_back({1, 2, 3, "kept"});
  std::string error = "old text";
  bool transport = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(client->get_block(2000, 3000, block, &error, &transport));
  EXPECT_FALSE(transport);
  server.control().FailNext("GetData", 1, grpc::StatusCode::UNAVAILABLE, "gone");
  EXPECT_FALSE(client->get_block(2000, 3000, block, nullptr, &transport));
  EXPECT_TRUE(transport);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "Failed to get block [2000-3000]: 13: disk\nFailed to get block [2000-3000]: 14: gone\n");
  EXPECT_EQ(error, "Failed to get block [2000-3000]: 13: disk");
  EXPECT_EQ(block.start_mm, 77);
  EXPECT_EQ(block.hws.items.size(), 1u);

  EXPECT_TRUE(client->get_block(2000, 3000, block, nullptr));
  EXPECT_EQ(block.start_mm, 2000);
  EXPECT_FALSE(block.ultrasound.channels.empty());
}

TEST_F(ClientTest, BlockRequestCarriesRangeAndPartFlags)
{
  auto client = open();
  int start = -1;
  client->get_block(5000, 0, nullptr, nullptr, nullptr, &start, nullptr);
  EXPECT_EQ(start, 5000);
  Multimagnetic mm;
  BlockHWS hws;
  client->get_block(6000, 7000, nullptr, &mm, nullptr, nullptr, &hws);
  const auto requests = server.control().DataRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].start_mm, 5000);
  EXPECT_EQ(requests[0].end_mm, 9096);
  EXPECT_FALSE(requests[0].get_ultrasound || requests[0].get_multimagnetic || requests[0].get_hws);
  EXPECT_EQ(requests[1].end_mm, 7000);
  EXPECT_FALSE(requests[1].get_ultrasound);
  EXPECT_TRUE(requests[1].get_multimagnetic);
  EXPECT_TRUE(requests[1].get_hws);
}

TEST_F(ClientTest, DefaultEndPastInt32IsARangeErrorAndSendsNothing)
{
  auto client = open();
  const int start = std::numeric_limits<int32_t>::max() - 100;
  DataBlock block;
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(client->get_block(start, 0, block, &error));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "Value exceeds limit: 2147487643 on end_mm");
  EXPECT_TRUE(server.control().DataRequests().empty());
}

TEST_F(ClientTest, BlocksCarryAbsoluteSamplesInsideTheirRange)
{
  auto client = open();
  DataBlock block;
  ASSERT_TRUE(client->get_block(10000, 11000, block, nullptr));
  size_t samples = 0;
  for (const auto& ch : block.ultrasound.channels) {
    EXPECT_FALSE(ch.samples.empty() && ch.ground.empty() && ch.acoustic.empty());
    for (const auto& s : ch.samples) {
      EXPECT_GE(s.coord, 10000);
      EXPECT_LT(s.coord, 11000);
    }
    samples += ch.samples.size();
  }
  EXPECT_GT(samples, 0u);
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

TEST_F(ClientTest, FramesStopWhenTheCallbackSaysSo)
{
  auto client = open();
  const auto channels = client->open_video();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].name, "cam_left");
  EXPECT_EQ(channels[1].readable_name, "Right rail");

  int calls = 0;
  client->get_frames(1, 0, std::nullopt, 50,
                     [&](int mm, int next_mm, const uint8_t* data, unsigned long long size) {
                       ++calls;
                       EXPECT_LT(mm, next_mm);
                       EXPECT_NE(data, nullptr);
                       EXPECT_GT(size, 0u);
                       return false;
                     });
  EXPECT_EQ(calls, 1);

  std::vector<int> starts;
  client->get_frames(0, 0, std::nullopt, 3, [&](int mm, int, const uint8_t*, unsigned long long) {
    starts.push_back(mm);
    return true;
  });
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_LT(starts[0], starts[1]);
  EXPECT_LT(starts[1], starts[2]);

  // A stream that ends without a frame is a success that delivers nothing.
  starts.clear();
  client->get_frames(0, 3000000, std::nullopt, 3,
                     [&](int mm, int, const uint8_t*, unsigned long long) {
                       starts.push_back(mm);
                       return true;
                     });
  EXPECT_TRUE(starts.empty());
}

// A video call cancelled from another thread ends as cancelled whenever the cancel comes: before
// its run (nothing is sent), or while its stream waits for the server (held).
TEST_F(ClientTest, AVideoCallCancelledBeforeOrDuringItsRunEndsCancelled)
{
  auto client = open();
  ASSERT_EQ(client->open_video().size(), 2u);
  auto& control = server.control();
  const auto frames = [] {
    return [](int, int, const uint8_t*, unsigned long long) { return true; };
  };
  for (const bool before_run : {true, false}) {
    SCOPED_TRACE(before_run ? "before the run" : "while the server holds the stream");
    deadlines.block = test_support::kPatience;
    client->set_deadlines(deadlines);
    const int64_t sent = control.Calls("GetVideoFrames");
    const std::unique_ptr<QuorvexData::VideoCall> call = client->video_call(0, 0, std::nullopt, 3);
    if (before_run) {
      call->cancel();
      // Cancelled by the call itself, or by its ClientContext, which keeps a cancel that comes
      // before the call is made: either way nothing is sent.
      const std::string failure = error_text([&] { call->run(frames()); });
      EXPECT_EQ(failure.rfind("Failed to get video frames: 1: ", 0), 0u) << failure;
      EXPECT_EQ(control.Calls("GetVideoFrames"), sent) << "sent after its cancel";
      continue;
    }
    control.HoldCalls(true, "GetVideoFrames");
    std::string failure;
    std::jthread running([&] { failure = error_text([&] { call->run(frames()); }); });
    ASSERT_TRUE(wait_for_held_calls(control, 1));
    call->cancel();
    running.join();
    control.HoldCalls(false);
    EXPECT_EQ(failure.rfind("Failed to get video frames: 1: ", 0), 0u) << failure;
  }
}

TEST_F(ClientTest, NotebookSaveReadRemove)
{
  auto client = open();
  std::vector<NotebookRecord> before;
  client->get_notebook([&](const NotebookRecord& r) {
    before.push_back(r);
    return true;
  });

  int delivered = 0;
  client->get_notebook([&](const NotebookRecord&) { return ++delivered < 1; });
  EXPECT_EQ(delivered, before.empty() ? 0 : 1);

  NotebookRecord rec;
  rec.mark_coord = 12345;
  rec.description = "трещина";
  rec.channel = {"R1 70", "L0 58"};
  rec.included = true;
  const NotebookRecord saved = client->save_note_record(rec);
  EXPECT_NE(saved.id, -1);
  EXPECT_EQ(saved.mark_coord, 12345);
  EXPECT_EQ(saved.description, "трещина");
  EXPECT_EQ(saved.channel, rec.channel);
  EXPECT_TRUE(saved.included);

  std::vector<NotebookRecord> after;
  client->get_notebook([&](const NotebookRecord& r) {
    after.push_back(r);
    return true;
  });
  ASSERT_EQ(after.size(), before.size() + 1);

  client->remove_note_record(saved.id);
  size_t count = 0;
  bool found = false;
  client->get_notebook([&](const NotebookRecord& r) {
    ++count;
    found = found || r.id == saved.id;
    return true;
  });
  EXPECT_EQ(count, before.size());
  EXPECT_FALSE(found);
}

TEST_F(ClientTest, ReadOnlyNotebookRefusesAndKeepsRecords)
{
  auto client = open("readonly_notebook.xml");
  size_t before = 0;
  client->get_notebook([&](const NotebookRecord&) { return ++before, true; });
  NotebookRecord rec;
  rec.mark_coord = 10;
  const std::string text = error_text([&] { client->save_note_record(rec); });
  EXPECT_EQ(text.rfind("Failed to save Notebook\n", 0), 0u) << text;
  EXPECT_NE(text.find("ReadOnly"), std::string::npos) << text;
  size_t after = 0;
  client->get_notebook([&](const NotebookRecord&) { return ++after, true; });
  EXPECT_EQ(after, before);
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

// A notebook whose reply passes gRPC's default 4 MiB receive limit (a side file written by another
// program) is read whole.
TEST_F(ClientTest, NotebookLargerThanFourMebibytesIsRead)
{
  // Written as the server keeps it (text), without the printer, whose escaping of every
  // character costs seconds under the sanitizers.
  std::string text;
  for (int i = 1; i <= 5; ++i)
    text += "records { id: " + std::to_string(i) + " description: \"" +
            std::string(1024 * 1024, char('a' + i)) + "\" }\n";
  ASSERT_GT(text.size(), 5u * 1024 * 1024);
  std::ofstream(server.passport("standard.xml") + ".notebook", std::ios::binary) << text;

  auto client = open();
  std::vector<int> ids;
  client->get_notebook([&](const NotebookRecord& r) {
    ids.push_back(r.id);
    EXPECT_EQ(r.description.size(), 1024u * 1024u);
    return true;
  });
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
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

// --- Through a proxy that can freeze or lie ---------------------------------------------------

class ProxiedClientTest : public ::testing::Test
{
protected:
  std::unique_ptr<QuorvexData> open(const std::string& file = "standard.xml")
  {
    return std::make_unique<QuorvexData>(server.passport(file), proxy.host(), proxy.port());
  }

  TestServer server;
  test_support::AlteringProxy proxy{server.host(), server.port()};
};

// Matches a GetData request by the start of its block (for the proxy's order rules).
test_support::AlteringProxy::Match starts_at(int start)
{
  return [start](const google::protobuf::Message& request) {
    return static_cast<const quorvex_data_server::DataRequest&>(request).start_mm() == start;
  };
}

// The lines of a captured stream, as a set (where they come from calls answered in any order).
std::multiset<std::string> line_set(const std::string& text)
{
  std::multiset<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.insert(line);
  return lines;
}

// Waits (minutes at most) until the client's poll finds the server answering.
bool wait_until_answering(QuorvexData& client)
{
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!client.poll_server()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A frozen server costs one deadline: during the pause that follows nothing is sent, each call
// fails at once saying so; the pause over, one call is sent again; and a probe that does not
// block finds out when the server is back. The pause runs on the test's clock, held still except
// where the test moves it, so that what it holds back does not depend on the machine's speed.
TEST_F(ProxiedClientTest, AFrozenServerIsNotAskedAgainUntilItAnswers)
{
  using namespace std::chrono_literals;
  auto client = open();
  std::vector<bool> changes;
  client->set_answer_listener([&](bool answering) { changes.push_back(answering); });
  test_support::HeldClock held;
  client->set_clock(held.function());
  client->set_retry_pause(2s);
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
  const int blocks_sent = proxy.Calls("GetData");
  EXPECT_EQ(
      error_text([&] { client->get_block(0, 1000, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "Failed to get block [0-1000]: 4: Deadline Exceeded");
  EXPECT_EQ(proxy.Calls("GetData"), blocks_sent + 1);
  EXPECT_EQ(changes, std::vector<bool>{false});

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

  // The pause over: the next call is sent, runs out its deadline and starts the pause again.
  held.advance(1ms);
  EXPECT_EQ(
      error_text([&] { client->get_block(0, 1000, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "Failed to get block [0-1000]: 4: Deadline Exceeded");
  EXPECT_EQ(proxy.TotalCalls(), before + 1);
  EXPECT_THROW(client->fetch_coords(range), TransportError);
  EXPECT_EQ(proxy.TotalCalls(), before + 1);

  // One probe, however often it is polled, and it does not wait for the frozen server; it holds
  // the calls back after the pause too.
  EXPECT_FALSE(client->poll_server());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (proxy.Calls("GetDataRange") == 0 && std::chrono::steady_clock::now() < give_up) {
    EXPECT_FALSE(client->poll_server());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(client->poll_server());
  EXPECT_EQ(proxy.Calls("GetDataRange"), 1);
  EXPECT_EQ(proxy.TotalCalls(), before + 2);
  held.advance(1h);
  EXPECT_THROW(client->get_path_coords(coords), TransportError);
  EXPECT_EQ(proxy.TotalCalls(), before + 2);

  proxy.Thaw();
  ASSERT_TRUE(wait_until_answering(*client));
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  client->fetch_coords(range);
  EXPECT_EQ(range.block_length, 1000);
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

// A batch ends when it has heard nothing for its idle deadline, all of it at once and not request
// by request; a batch whose replies keep coming runs as long as they do. Each batch measures the
// deadline on a clock of the test's, which moves only when the test moves it.
TEST_F(ProxiedClientTest, ABatchEndsWhenNothingHasComeForItsIdleDeadline)
{
  using namespace std::chrono_literals;
  std::vector<std::pair<int, int>> ranges;
  for (int start = 0; start < 120000; start += 1000)
    ranges.emplace_back(start, start + 1000);
  const int n = static_cast<int>(ranges.size());
  Deadlines deadlines = all_deadlines(10min);
  deadlines.batch_idle = 2s;
  auto client = open();  // through the proxy, which freezes
  client->set_deadlines(deadlines);
  test_support::HeldClock frozen_clock;
  client->set_batch_clock(frozen_clock.function());
  auto direct =
      std::make_unique<QuorvexData>(server.passport("standard.xml"), server.host(), server.port());
  direct->set_deadlines(deadlines);
  test_support::HeldClock kept_clock;
  direct->set_batch_clock(kept_clock.function());

  // What the batches give (declared before their threads, which write it until joined).
  std::vector<DataBlock> kept_blocks;
  std::vector<QuorvexData::BlockOutcome> kept;
  std::atomic<bool> kept_ended{false};
  std::vector<DataBlock> blocks;
  std::vector<QuorvexData::BlockOutcome> outcomes;
  std::atomic<bool> frozen_ended{false};

  // However the case ends, what holds its batches back is let go before their threads are joined:
  // a batch that does not end as it should fails the case instead of hanging it.
  auto& control = server.control();
  const auto let_everything_go = [&] {
    control.HoldCalls(false);
    proxy.Thaw();
    kept_clock.advance(1h);
    frozen_clock.advance(1h);
  };
  test_support::ReleasedThreads keeping(let_everything_go);
  test_support::ReleasedThreads freezing(let_everything_go);

  // The kept batch: one request at a time, each held at the server until the test lets it go,
  // after moving the batch's clock on by three quarters of the deadline. It is never silent for
  // the deadline, and as a whole it lasts 90 times that.
  control.ResetCounters();
  control.HoldCalls(true, "GetData");
  keeping.start([&] {
    kept = direct->get_blocks(ranges, kept_blocks, 1, true);
    kept_ended = true;
  });
  const auto give_up = std::chrono::steady_clock::now() + test_support::kPatience;
  const auto let_go = [&](int request) {  // the request-th of the batch, from 1
    while (control.Calls("GetData") < request) {
      if (kept_ended || std::chrono::steady_clock::now() > give_up)
        return false;
      std::this_thread::sleep_for(1ms);
    }
    kept_clock.advance(1500ms);
    while (!control.LetOneGo()) {
      if (std::chrono::steady_clock::now() > give_up)
        return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  };
  ASSERT_TRUE(let_go(1));

  // The frozen batch: the channel is connected, so it sends 16 requests at once. It waits while
  // the kept batch runs to its end, and once its own clock has moved on by the deadline it ends
  // them all, sending nothing more.
  proxy.Freeze();
  testing::internal::CaptureStderr();
  freezing.start([&] {
    outcomes = client->get_blocks(ranges, blocks, 16, true);
    frozen_ended = true;
  });
  while (proxy.Calls("GetData") < 16 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  int answered = 1;
  while (answered < n && let_go(answered + 1))
    ++answered;
  if (answered < n) {
    ADD_FAILURE() << "the kept batch ended or stopped asking after " << answered << " of " << n
                  << " requests";
    keeping.release_and_join();
  }
  keeping.join();
  EXPECT_FALSE(frozen_ended);
  frozen_clock.advance(2s);
  while (!frozen_ended && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  if (!frozen_ended) {
    ADD_FAILURE() << "the frozen batch did not end at its idle deadline";
    freezing.release_and_join();
  }
  freezing.join();
  const std::string err = testing::internal::GetCapturedStderr();
  control.HoldCalls(false);
  proxy.Thaw();

  EXPECT_EQ(answered, n);
  EXPECT_EQ(kept, std::vector<QuorvexData::BlockOutcome>(ranges.size(),
                                                         QuorvexData::BlockOutcome::loaded));
  EXPECT_TRUE(direct->answering());

  EXPECT_EQ(proxy.Calls("GetData"), 16);
  ASSERT_EQ(outcomes.size(), ranges.size());
  for (size_t i = 0; i < outcomes.size(); ++i)
    EXPECT_EQ(outcomes[i],
              i < 16 ? QuorvexData::BlockOutcome::unanswered : QuorvexData::BlockOutcome::skipped)
        << i;
  // One line for the requests that ran out together.
  EXPECT_EQ(err, "Failed to get 16 blocks from [0-16000]: 4: no reply within 2000 ms\n");
  EXPECT_FALSE(client->answering());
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

// A value of one channel that the drawing arithmetic would overflow on (a magnetic step, a sample
// amplitude) costs that channel, named with the field, not the block: the other channels are
// kept, singly and in a batch, and the block is named on stderr once however often it is read.
TEST_F(ProxiedClientTest, AValueOutOfRangeCostsItsChannelNotTheBlock)
{
  namespace qds = quorvex_data_server;
  struct Case
  {
    const char* name;
    std::function<std::string(qds::DataResponse&)> spoil;  // returns what is left out
    int ultrasound_lost;
    int magnetic_lost;
  };
  const Case cases[] = {
      {"magnetic step",
       [](qds::DataResponse& r) {
         auto& ch = *r.mutable_multimagnetic(0);
         ch.set_step_mm(INT32_MIN);
         return fmt::format("multimagnetic channel {}/{} left out: Value exceeds limit: "
                            "-2147483648 on step_mm",
                            ch.rail(), ch.ch_num());
       },
       0, 1},
      {"sample amplitude",
       [](qds::DataResponse& r) {
         for (auto& ch : *r.mutable_ultrasound())
           for (auto& strobe : *ch.mutable_strobes())
             if (strobe.samples_size() > 0) {
               strobe.mutable_samples(0)->set_ampl(40000);
               return fmt::format("ultrasound channel {}/{} left out: Value exceeds limit: 40000 "
                                  "on src_sig.ampl",
                                  ch.rail(), ch.ch_num());
             }
         return std::string("no sample to spoil");
       },
       1, 0},
  };
  auto client = open();
  DataBlock whole;
  ASSERT_TRUE(client->get_block(0, 1000, whole, nullptr));
  ASSERT_GT(whole.multimagnetic.channels.size(), 0u);
  ASSERT_GT(whole.ultrasound.channels.size(), 1u);
  int block = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int start = ++block * 1000;
    DataBlock fine;
    ASSERT_TRUE(client->get_block(start, start + 1000, fine, nullptr));
    std::string left_out;
    proxy.SetAlter("GetData", [&](google::protobuf::Message& m) {
      left_out = c.spoil(static_cast<qds::DataResponse&>(m));
    });

    testing::internal::CaptureStderr();
    DataBlock single;
    std::string text;
    EXPECT_TRUE(client->get_block(start, start + 1000, single, &text));
    std::vector<DataBlock> batch;
    const auto outcomes = client->get_blocks({{start, start + 1000}}, batch, 1, false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, left_out);
    EXPECT_EQ(err, fmt::format("Block [{}-{}]: {}\n", start, start + 1000, left_out));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], QuorvexData::BlockOutcome::loaded);
    for (const DataBlock* b : {&single, &batch.at(0)}) {
      EXPECT_EQ(b->start_mm, start);
      EXPECT_EQ(b->ultrasound.channels.size() + c.ultrasound_lost, fine.ultrasound.channels.size());
      EXPECT_EQ(b->multimagnetic.channels.size() + c.magnetic_lost,
                fine.multimagnetic.channels.size());
      EXPECT_EQ(b->hws.items.size(), fine.hws.items.size());
    }
    EXPECT_EQ(client->unreadable_blocks(), static_cast<size_t>(block));
    proxy.SetAlter("GetData", nullptr);
  }
}

// A reply that is not a well-formed block (here an HWS name that is not UTF-8, which the
// generated parser refuses whole) is unreadable, neither a refusal nor a failure of the
// transport: said so singly and in a batch, named on stderr once, counted, and the count
// announced.
TEST_F(ProxiedClientTest, AReplyThatIsNotABlockIsUnreadableAndNamedOnce)
{
  auto client = open();
  std::vector<size_t> announced;
  client->set_unreadable_listener([&](size_t count) { announced.push_back(count); });
  proxy.SetAlter("GetData", [](google::protobuf::Message& m) {
    auto& reply = static_cast<quorvex_data_server::DataResponse&>(m);
    reply.add_hws()->set_name("sensitivity \xff");
  });
  testing::internal::CaptureStderr();
  for (int round = 0; round < 3; ++round) {
    DataBlock block;
    std::string text;
    bool transport = true;
    bool unreadable = false;
    EXPECT_FALSE(client->get_block(2000, 3000, block, &text, &transport, &unreadable));
    EXPECT_EQ(text, "Failed to get block [2000-3000]: 13: the reply is not a well-formed block");
    EXPECT_FALSE(transport);
    EXPECT_TRUE(unreadable);
    std::vector<DataBlock> blocks;
    EXPECT_EQ(client->get_blocks({{2000, 3000}, {3000, 4000}}, blocks, 2, false),
              (std::vector<QuorvexData::BlockOutcome>{QuorvexData::BlockOutcome::unreadable,
                                                      QuorvexData::BlockOutcome::unreadable}));
  }
  // The client's lines, without the complaints of the proxy's protobuf as it sends.
  std::istringstream err(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(err, line);)
    if (line.rfind("[libprotobuf", 0) != 0)
      lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "Failed to get block [2000-3000]: 13: the reply is not a well-formed block",
                "Failed to get block [3000-4000]: 13: the reply is not a well-formed block"}));
  EXPECT_EQ(client->unreadable_blocks(), 2u);
  EXPECT_EQ(announced, (std::vector<size_t>{1, 2}));

  // Mended: a block that loads whole is no longer counted, singly or in a batch.
  proxy.SetAlter("GetData", nullptr);
  DataBlock block;
  EXPECT_TRUE(client->get_block(2000, 3000, block, nullptr));
  EXPECT_EQ(client->unreadable_blocks(), 1u);
  std::vector<DataBlock> blocks;
  EXPECT_EQ(client->get_blocks({{3000, 4000}}, blocks, 1, false),
            std::vector<QuorvexData::BlockOutcome>{QuorvexData::BlockOutcome::loaded});
  EXPECT_EQ(client->unreadable_blocks(), 0u);
  EXPECT_EQ(announced, (std::vector<size_t>{1, 2, 1, 0}));
}

// A server that refuses blocks, with a failure or saying it does not know the recording (which
// the client first takes for a recording it forgot, and reopens once): each block is named once
// however often it is asked for, singly or in a batch, and the recording is not reopened per
// block; mended, the blocks load on the same opening.
TEST_F(ProxiedClientTest, RefusedBlocksAreNamedOnceAndReopenNothingPerBlock)
{
  struct Case
  {
    const char* name;
    grpc::Status failure;
    int opens;  // OpenData calls, the client's first one included
  };
  const Case cases[] = {
      {"failure", grpc::Status(grpc::StatusCode::INTERNAL, "no block here"), 1},
      {"recording unknown", grpc::Status(grpc::StatusCode::NOT_FOUND, "No data with id 7"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int opens_before = proxy.Calls("OpenData");
    auto client = open();
    proxy.SetFailure("GetData", c.failure);
    // The batch asks for two blocks at once; the server answers the later one first here: the
    // first waits until the batch asks for a third, which it does once an answer came back.
    proxy.HoldUntilArrives("GetData", starts_at(3000), starts_at(5000));
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; ++round) {
      DataBlock block;
      bool transport = true;
      EXPECT_FALSE(client->get_block(2000, 3000, block, nullptr, &transport));
      EXPECT_FALSE(transport);
      std::vector<DataBlock> blocks;
      EXPECT_EQ(client->get_blocks({{3000, 4000}, {4000, 5000}, {5000, 6000}}, blocks, 2, false),
                std::vector<QuorvexData::BlockOutcome>(3, QuorvexData::BlockOutcome::refused));
    }
    // Each block once; the lines of the blocks asked for together come in the order of their
    // answers, so they are compared as a set.
    std::multiset<std::string> expected;
    for (const int start : {2000, 3000, 4000, 5000})
      expected.insert(fmt::format("Failed to get block [{}-{}]: {}: {}", start, start + 1000,
                                  static_cast<int>(c.failure.error_code()),
                                  c.failure.error_message()));
    EXPECT_EQ(line_set(testing::internal::GetCapturedStderr()), expected);
    EXPECT_EQ(proxy.Calls("OpenData") - opens_before, c.opens);
    EXPECT_EQ(client->unreadable_blocks(), 0u);

    proxy.SetFailure("GetData", std::nullopt);
    DataBlock block;
    EXPECT_TRUE(client->get_block(2000, 3000, block, nullptr));
    std::vector<DataBlock> blocks;
    EXPECT_EQ(client->get_blocks({{3000, 4000}}, blocks, 1, false),
              std::vector<QuorvexData::BlockOutcome>{QuorvexData::BlockOutcome::loaded});
    EXPECT_EQ(proxy.Calls("OpenData") - opens_before, c.opens);
  }
}

// One text that is not valid UTF-8 costs its record, not the notebook: the others are read and
// the one left out is named with the field.
TEST_F(ProxiedClientTest, ARecordWithATextThatIsNotUtf8IsLeftOutAndNamed)
{
  struct Case
  {
    std::function<void(quorvex_data_server::NotebookRecord&)> spoil;
    const char* field;
  };
  const Case cases[] = {
      {[](auto& r) { r.set_description("crack \xff\xfe here"); }, "description"},
      {[](auto& r) { r.add_channel("R1 \xc3"); }, "channel"},
      {[](auto& r) { r.set_ntb_type("\xed\xa0\x80"); }, "ntb_type"},  // a UTF-16 surrogate
  };
  auto client = open();
  NotebookRecord record;
  record.description = "second";
  client->save_note_record(record);
  std::vector<int> ids;
  client->get_notebook([&](const NotebookRecord& r) { return ids.push_back(r.id), true; });
  ASSERT_GE(ids.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    proxy.SetAlter("GetNotebook", [&](google::protobuf::Message& m) {
      c.spoil(*static_cast<quorvex_data_server::NotebookResponse&>(m).mutable_records(0));
    });
    std::vector<int> read;
    std::vector<std::string> skipped;
    testing::internal::CaptureStderr();  // the proxy's protobuf complains as it sends
    client->get_notebook([&](const NotebookRecord& r) { return read.push_back(r.id), true; },
                         &skipped);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, std::vector<int>(ids.begin() + 1, ids.end()));
    EXPECT_EQ(skipped, std::vector<std::string>{"record " + std::to_string(ids[0]) + ": " +
                                                c.field + " is not valid UTF-8"});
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
