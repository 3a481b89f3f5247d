// The client's requests that nothing waits for: each gives what its blocking form gives, a
// forgotten handle is opened again without waiting on the thread that asked, a request dropped at
// any step ends at once, and a closing is sent without waiting for it.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/client_fixture.h"
#include "data_server/test_server.h"
#include "support/patience.h"
#include "support/waits_on_this_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quorvex_data_lib;
using client_test::wait_for_held_calls;

// Waits (minutes at most) until `done` holds.
bool wait_for(const std::function<bool()>& done)
{
  const auto give_up = std::chrono::steady_clock::now() + test_support::kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

using Start = std::function<std::unique_ptr<PendingCall>(std::function<void()> on_done)>;

// Starts a request with `start`, waits until its `on_done` came, and finishes it with `finish`;
// "failed: <text>" when the finish throws. `on_done` must come exactly once.
std::string finished(const Start& start, const std::function<std::string(PendingCall&)>& finish)
{
  std::atomic<int> done{0};
  std::unique_ptr<PendingCall> call = start([&] { ++done; });
  EXPECT_TRUE(wait_for([&] { return done > 0; })) << "no answer";
  std::string text;
  try {
    text = finish(*call);
  } catch (const std::exception& e) {
    text = std::string("failed: ") + e.what();
  }
  call.reset();
  EXPECT_EQ(done, 1);
  return text;
}

std::string text_of(const std::vector<GpsPoint>& points)
{
  std::string text;
  for (const GpsPoint& p : points)
    text +=
        std::to_string(p.offset) + ":" + std::to_string(p.lat) + "," + std::to_string(p.lon) + ";";
  return text;
}

std::string text_of(const NotebookRecord& r)
{
  return std::to_string(r.mark_coord) + "|" + r.description + "|" + r.action;
}

std::string text_of(const std::map<int, std::optional<PathCoord>>& coords)
{
  std::string text;
  for (const auto& [coord, path] : coords)
    if (path)
      text += std::to_string(coord) + "=" + std::to_string(path->km) + "/" +
              std::to_string(path->mm) + ";";
  return text;
}

NotebookRecord new_record(const std::string& description)
{
  NotebookRecord record;
  record.id = -1;
  record.mark_coord = 12345;
  record.description = description;
  record.action = "watch";
  return record;
}

// One request of each kind: its answer without waiting and with, as text.
struct Kind
{
  const char* name;
  std::function<std::string(QuorvexData&)> without_waiting;
  std::function<std::string(QuorvexData&)> waiting;
};

std::vector<Kind> kinds()
{
  return {
      {"range",
       [](QuorvexData& c) {
         return finished([&](auto done) { return c.start_range(done); },
                         [&](PendingCall& call) {
                           const DataRange r = c.finish_range(call);
                           return std::to_string(r.start_mm) + ".." + std::to_string(r.end_mm);
                         });
       },
       [](QuorvexData& c) {
         DataRange r;
         c.fetch_coords(r);
         return std::to_string(r.start_mm) + ".." + std::to_string(r.end_mm);
       }},
      {"path coordinates",
       [](QuorvexData& c) {
         return finished(
             [&](auto done) {
               return c.start_path_coords({500, 1500}, done);
             },
             [&](PendingCall& call) { return text_of(c.finish_path_coords(call)); });
       },
       [](QuorvexData& c) {
         std::map<int, std::optional<PathCoord>> coords{{500, std::nullopt}, {1500, std::nullopt}};
         c.get_path_coords(coords);
         return text_of(coords);
       }},
      {"GPS points",
       [](QuorvexData& c) {
         return finished([&](auto done) { return c.start_gps_coords(std::nullopt, done); },
                         [&](PendingCall& call) { return text_of(c.finish_gps_coords(call)); });
       },
       [](QuorvexData& c) {
         std::vector<GpsPoint> points;
         c.get_gps_coords(std::nullopt, points);
         return text_of(points);
       }},
      {"notebook",
       [](QuorvexData& c) {
         return finished([&](auto done) { return c.start_notebook(done); },
                         [&](PendingCall& call) {
                           std::string text;
                           c.finish_notebook(call, [&](const NotebookRecord& r) {
                             text += text_of(r) + ";";
                             return true;
                           });
                           return text;
                         });
       },
       [](QuorvexData& c) {
         std::string text;
         c.get_notebook([&](const NotebookRecord& r) {
           text += text_of(r) + ";";
           return true;
         });
         return text;
       }},
      {"video channels",
       [](QuorvexData& c) {
         return finished([&](auto done) { return c.start_video_channels(done); },
                         [&](PendingCall& call) {
                           std::string text;
                           for (const auto& ch : c.finish_video_channels(call))
                             text += ch.name + "=" + ch.readable_name + ";";
                           return text;
                         });
       },
       [](QuorvexData& c) {
         std::string text;
         for (const auto& ch : c.open_video())
           text += ch.name + "=" + ch.readable_name + ";";
         return text;
       }},
      {"save and removal",
       [](QuorvexData& c) {
         NotebookRecord stored;
         std::string text = finished(
             [&](auto done) { return c.start_save_note_record(new_record("saved later"), done); },
             [&](PendingCall& call) {
               stored = c.finish_save_note_record(call);
               return text_of(stored);
             });
         text +=
             " " + finished([&](auto done) { return c.start_remove_note_record(stored.id, done); },
                            [&](PendingCall& call) {
                              c.finish_remove_note_record(call);
                              return std::string("removed");
                            });
         return text;
       },
       [](QuorvexData& c) {
         const NotebookRecord stored = c.save_note_record(new_record("saved later"));
         c.remove_note_record(stored.id);
         return text_of(stored) + " removed";
       }},
  };
}

// The client tests' fixture, over a recording that has video.
class PendingCallsTest : public client_test::ClientTest
{
protected:
  std::unique_ptr<QuorvexData> open() { return ClientTest::open("moscow_video4.xml"); }
};

// Each answer is the blocking form's, and nothing waits on the thread that asked; after the
// server forgot the recording, each request opens it again on its own way, without waiting here
// either, and the client keeps the new handle (the blocking call after it opens nothing).
TEST_F(PendingCallsTest, EachRequestGivesWhatItsBlockingFormGivesWithoutWaitingHere)
{
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    auto client = open();
    const std::string expected = kind.waiting(*client);
    ASSERT_EQ(expected.rfind("failed", 0), std::string::npos) << expected;
    ASSERT_FALSE(expected.empty());
    {
      const test_support::WaitsOnThisThread waits;
      EXPECT_EQ(kind.without_waiting(*client), expected);
      EXPECT_EQ(waits.text(), "");
    }

    server.control().DropAllHandles();
    const int64_t opened = server.control().Calls("OpenData");
    {
      const test_support::WaitsOnThisThread waits;
      EXPECT_EQ(kind.without_waiting(*client), expected);
      EXPECT_EQ(waits.text(), "");
    }
    EXPECT_EQ(server.control().Calls("OpenData"), opened + 1);
    EXPECT_EQ(kind.waiting(*client), expected);
    EXPECT_EQ(server.control().Calls("OpenData"), opened + 1) << "the new handle was not kept";
  }
}

// Failures: the server's refusal names the operation; a reopen the server refuses fails as an
// opening does; while the server is held back nothing is sent.
TEST_F(PendingCallsTest, FailuresNameTheOperationOrTheOpening)
{
  auto client = open();
  const auto gps = [&] {
    return finished([&](auto done) { return client->start_gps_coords(std::nullopt, done); },
                    [&](PendingCall& call) { return text_of(client->finish_gps_coords(call)); });
  };
  server.control().FailNext("GetGpsData", 1, grpc::StatusCode::INTERNAL, "no fix");
  EXPECT_EQ(gps(), "failed: Failed to request Gps Coord: 13: no fix");

  server.control().DropAllHandles();
  server.control().FailNext("OpenData", 1, grpc::StatusCode::INTERNAL, "gone for good");
  const std::string reopen = gps();
  EXPECT_EQ(reopen.rfind("failed: Failed to open data (", 0), 0u) << reopen;
  EXPECT_NE(reopen.find("with error 13: gone for good"), std::string::npos) << reopen;
  EXPECT_NE(gps().rfind("failed", 0), 0u) << "asked again, it opens the recording";

  // A range that runs out its deadline: the server counts as silent for the pause.
  client->set_retry_policy({.server_pause = std::chrono::hours(1)});
  server.control().FailNext("GetDataRange", 1, grpc::StatusCode::DEADLINE_EXCEEDED, "slow");
  EXPECT_EQ(finished([&](auto done) { return client->start_range(done); },
                     [&](PendingCall& call) {
                       client->finish_range(call);
                       return std::string();
                     }),
            "failed: Failed to get fetch coords range: 4: slow");
  const int64_t sent = server.control().Calls("GetGpsData");
  EXPECT_THROW(client->start_gps_coords(std::nullopt, [] {}), TransportError);
  EXPECT_EQ(server.control().Calls("GetGpsData"), sent);
}

// A request dropped at any step (its own call held, or the reopen it made held) ends at once: its
// `on_done` has come once when the drop returns, and nothing of it runs after.
TEST_F(PendingCallsTest, ARequestDroppedAtAnyStepEndsAtOnce)
{
  for (const char* held : {"GetGpsData", "OpenData"}) {
    SCOPED_TRACE(held);
    auto client = open();
    if (std::string(held) == "OpenData")
      server.control().DropAllHandles();
    server.control().HoldCalls(true, held);
    std::atomic<int> done{0};
    auto call = client->start_gps_coords(std::nullopt, [&] { ++done; });
    ASSERT_TRUE(wait_for_held_calls(server.control(), 1));
    EXPECT_EQ(done, 0);
    call.reset();
    EXPECT_EQ(done, 1);
    server.control().HoldCalls(false);
    ASSERT_TRUE(wait_for_held_calls(server.control(), 0));
  }
}

// A closing is sent without waiting for its answer here; the client sends no other when it goes.
TEST_F(PendingCallsTest, AClosingIsSentWithoutWaitingAndOnlyOnce)
{
  auto client = open();
  const int64_t before = server.control().Calls("CloseData");
  server.control().HoldCalls(true, "CloseData");
  std::unique_ptr<PendingCall> closing;
  {
    const test_support::WaitsOnThisThread waits;
    closing = client->start_close([] {});
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(waits.text(), "");
  }
  ASSERT_TRUE(wait_for_held_calls(server.control(), 1));
  EXPECT_EQ(client->start_close([] {}), nullptr) << "closed already";
  client.reset();
  server.control().HoldCalls(false);
  closing->wait();
  closing.reset();
  EXPECT_EQ(server.control().Calls("CloseData"), before + 1);
}

}  // namespace
