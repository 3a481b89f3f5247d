// The in-process test controls: counters, injected failures, handle drop, seen requests.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "server_fixture.h"
#include "support/patience.h"
#include "support/released_threads.h"

namespace data_server_test {
namespace {

using ::testing::HasSubstr;

grpc::Status Range(pb::QuorvexDataServer::Stub& stub, uint32_t id, pb::DataRange& out)
{
  grpc::ClientContext ctx;
  pb::DataHandle handle;
  handle.set_id(id);
  return stub.GetDataRange(&ctx, handle, &out);
}

TEST_F(ServerTest, CountersCountEveryCallFailedOnesIncluded)
{
  auto& control = server.control();
  const uint32_t id = Open("standard.xml");
  pb::DataRange range;
  ASSERT_TRUE(Range(*stub, id, range).ok());
  EXPECT_FALSE(Range(*stub, 0, range).ok());
  EXPECT_EQ(control.Calls("OpenData"), 1);
  EXPECT_EQ(control.Calls("GetDataRange"), 2);
  EXPECT_EQ(control.Calls("GetData"), 0);
  control.ResetCounters();
  EXPECT_EQ(control.Calls("GetDataRange"), 0);
  ASSERT_TRUE(Range(*stub, id, range).ok());
  EXPECT_EQ(control.Calls("GetDataRange"), 1);
}

TEST_F(ServerTest, FailNextFailsExactlyThatManyCallsOfThatMethod)
{
  auto& control = server.control();
  const uint32_t id = Open("standard.xml");
  control.FailNext("GetDataRange", 2, grpc::StatusCode::UNAVAILABLE, "injected");
  pb::DataRange range;
  pb::DataResponse block;
  EXPECT_TRUE(GetData(id, 0, 1000, block).ok());  // another method is not touched
  for (int i = 0; i < 2; ++i) {
    const grpc::Status s = Range(*stub, id, range);
    EXPECT_EQ(s.error_code(), grpc::StatusCode::UNAVAILABLE);
    EXPECT_EQ(s.error_message(), "injected");
  }
  EXPECT_TRUE(Range(*stub, id, range).ok());
  EXPECT_EQ(control.Calls("GetDataRange"), 3);
}

TEST_F(ServerTest, FailNextAlsoFailsAVideoStream)
{
  const uint32_t id = Open("standard.xml");
  server.control().FailNext("GetVideoFrames", 1, grpc::StatusCode::INTERNAL, "boom");
  grpc::ClientContext ctx;
  pb::VideoFrameRequest req;
  req.mutable_handle()->set_id(id);
  req.set_max_frames(3);
  auto reader = stub->GetVideoFrames(&ctx, req);
  pb::VideoFrameResponse frame;
  EXPECT_FALSE(reader->Read(&frame));
  EXPECT_EQ(reader->Finish().error_code(), grpc::StatusCode::INTERNAL);
}

TEST_F(ServerTest, DropAllHandlesForgetsEveryOpenRecording)
{
  const uint32_t a = Open("standard.xml");
  const uint32_t b = Open("no_video.xml");
  server.control().DropAllHandles();
  for (const uint32_t id : {a, b}) {
    pb::DataRange range;
    const grpc::Status s = Range(*stub, id, range);
    EXPECT_EQ(s.error_code(), grpc::StatusCode::NOT_FOUND);
    EXPECT_EQ(s.error_message(), "No data with id " + std::to_string(id));
  }
  // Opening again works, and the new handle is served.
  const uint32_t c = Open("standard.xml");
  pb::DataRange range;
  EXPECT_TRUE(Range(*stub, c, range).ok());
}

// Waits until at least `count` calls are held.
bool HeldCallsReach(data_server::TestControl& control, int count)
{
  const auto patience = std::chrono::steady_clock::now() + test_support::kPatience;
  while (control.HeldCalls() < count && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return control.HeldCalls() >= count;
}

// A held method waits unanswered, whatever its deadline, while others are served; letting go
// answers it, and stopping the server with a call still held lets it go instead of hanging.
TEST_F(ServerTest, HeldCallsWaitUnansweredUntilLetGo)
{
  auto& control = server.control();
  const uint32_t id = Open("standard.xml");
  control.HoldCalls(true, "GetDataRange");
  pb::DataRange range;
  grpc::Status answered = grpc::Status::CANCELLED;
  std::thread waiting([&] { answered = Range(*stub, id, range); });
  EXPECT_TRUE(HeldCallsReach(control, 1));
  pb::DataResponse block;
  EXPECT_TRUE(GetData(id, 0, 1000, block).ok()) << "another method is served";
  EXPECT_EQ(control.HeldCalls(), 1);
  control.HoldCalls(false);
  waiting.join();
  EXPECT_TRUE(answered.ok()) << answered.error_message();
  EXPECT_EQ(range.end_mm(), 2000000);

  control.HoldCalls(true);
  grpc::ClientContext late;
  late.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(50));
  pb::DataHandle handle;
  handle.set_id(id);
  pb::DataInfo info;
  EXPECT_EQ(stub->GetDataInfo(&late, handle, &info).error_code(),
            grpc::StatusCode::DEADLINE_EXCEEDED);

  std::thread stopped([&] { Range(*stub, id, range); });
  EXPECT_TRUE(HeldCallsReach(control, 1));
  server.Stop();
  stopped.join();
}

// Held calls go on one at a time when let go one by one; a turn given while nothing is held is
// refused, so no later call slips through on it.
TEST_F(ServerTest, HeldCallsAreLetGoOneAtATime)
{
  auto& control = server.control();
  const uint32_t id = Open("standard.xml");
  control.HoldCalls(true, "GetDataRange");
  EXPECT_FALSE(control.LetOneGo()) << "nothing held";
  std::atomic<int> answered{0};
  // A failed check lets the held calls go before the threads that wait on them are joined.
  test_support::ReleasedThreads waiting([&] { control.HoldCalls(false); });
  for (int i = 0; i < 2; ++i)
    waiting.start([&] {
      pb::DataRange range;
      if (Range(*stub, id, range).ok())
        ++answered;
    });
  ASSERT_TRUE(HeldCallsReach(control, 2));
  EXPECT_TRUE(control.LetOneGo());
  const auto patience = std::chrono::steady_clock::now() + test_support::kPatience;
  while (answered < 1 && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(control.HeldCalls(), 1);
  if (!control.LetOneGo()) {
    ADD_FAILURE() << "the second held call could not be let go";
    waiting.release_and_join();
  }
  waiting.join();
  EXPECT_EQ(answered, 2);
  EXPECT_FALSE(control.LetOneGo());

  // Still held: a call that comes now waits until it has its turn.
  test_support::ReleasedThreads late([&] { control.HoldCalls(false); });
  late.start([&] {
    pb::DataRange range;
    if (Range(*stub, id, range).ok())
      ++answered;
  });
  ASSERT_TRUE(HeldCallsReach(control, 1));
  EXPECT_EQ(answered, 2);
  late.release_and_join();
  EXPECT_EQ(answered, 3);
}

TEST_F(ServerTest, DataRequestsAreRecordedInArrivalOrder)
{
  auto& control = server.control();
  const uint32_t id = Open("standard.xml");
  pb::DataResponse block;
  ASSERT_TRUE(GetData(id, 0, 1000, block, true, false, true).ok());
  ASSERT_FALSE(GetData(0, 7000, 5000, block, false, true, false).ok());
  const auto seen = control.DataRequests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].handle, id);
  EXPECT_EQ(seen[0].start_mm, 0);
  EXPECT_EQ(seen[0].end_mm, 1000);
  EXPECT_TRUE(seen[0].get_ultrasound);
  EXPECT_FALSE(seen[0].get_multimagnetic);
  EXPECT_TRUE(seen[0].get_hws);
  EXPECT_EQ(seen[1].handle, 0u);
  EXPECT_EQ(seen[1].start_mm, 7000);
  EXPECT_TRUE(seen[1].get_multimagnetic);
  control.ResetCounters();
  EXPECT_TRUE(control.DataRequests().empty());
}

// Four clients, each on a channel of its own, ask for the same block three times while opening
// other recordings: every answer is the block. A call waits for its channel to be ready (a fresh
// channel fails a call at once while its connection is not up, which a slow build meets); what
// went otherwise is collected, so that a failure names it.
TEST_F(ServerTest, ConcurrentClientsAreServedAlike)
{
  const uint32_t id = Open("standard.xml");
  pb::DataResponse expected;
  ASSERT_TRUE(GetData(id, 40'000, 41'000, expected).ok());
  std::vector<std::thread> threads;
  std::atomic<int> same{0};
  std::mutex mutex;
  std::multiset<std::string> otherwise;
  const auto note = [&](std::string what) {
    const std::lock_guard lock(mutex);
    otherwise.insert(std::move(what));
  };
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      auto own = MakeStub(server.port());
      for (int i = 0; i < 3; ++i) {
        grpc::ClientContext ctx;
        ctx.set_wait_for_ready(true);
        pb::DataRequest req;
        req.mutable_handle()->set_id(id);
        req.set_start_mm(40'000);
        req.set_end_mm(41'000);
        req.set_get_ultrasound(true);
        req.set_get_multimagnetic(true);
        req.set_get_hws(true);
        pb::DataResponse block;
        if (const grpc::Status status = own->GetData(&ctx, req, &block); !status.ok())
          note("GetData: " + std::to_string(status.error_code()) + " " + status.error_message());
        else if (block.SerializeAsString() == expected.SerializeAsString())
          ++same;
        else
          note("GetData: another block");
        grpc::ClientContext octx;
        octx.set_wait_for_ready(true);
        pb::DataPath path;
        path.set_path_psp(server.passport("no_video.xml"));
        pb::DataHandle h;
        if (const grpc::Status status = own->OpenData(&octx, path, &h); !status.ok())
          note("OpenData: " + std::to_string(status.error_code()) + " " + status.error_message());
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(otherwise, std::multiset<std::string>());
  EXPECT_EQ(same.load(), 12);
  EXPECT_EQ(server.control().Calls("OpenData"), 13);
}

}  // namespace
}  // namespace data_server_test
