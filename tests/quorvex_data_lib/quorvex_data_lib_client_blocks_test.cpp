// Blocks from the client, one at a time and in batches: what a request carries, failures,
// channels and replies that cannot be read, refusals, and a batch that hears nothing.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/client_fixture.h"
#include "proto/quorvex_data_server.pb.h"
#include "support/held_clock.h"
#include "support/patience.h"
#include "support/released_threads.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace client_test;
using namespace quorvex_data_lib;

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
    // Written on the proxy's thread; the reply that follows it reaches this one through gRPC,
    // which the race checker cannot see into, so the lock says the order.
    std::mutex left_out_mutex;
    std::string left_out;
    proxy.SetAlter("GetData", [&](google::protobuf::Message& m) {
      std::string spoilt = c.spoil(static_cast<qds::DataResponse&>(m));
      const std::lock_guard lock(left_out_mutex);
      left_out = std::move(spoilt);
    });

    testing::internal::CaptureStderr();
    DataBlock single;
    std::string text;
    EXPECT_TRUE(client->get_block(start, start + 1000, single, &text));
    std::vector<DataBlock> batch;
    const auto outcomes = client->get_blocks({{start, start + 1000}}, batch, 1, false);
    const std::string err = testing::internal::GetCapturedStderr();
    proxy.SetAlter("GetData", nullptr);
    const std::lock_guard lock(left_out_mutex);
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

}  // namespace
