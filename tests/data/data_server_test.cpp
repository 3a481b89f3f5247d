/*
 * Runs the recording client end to end against an in-process test server, and checks both what the
 * caller gets and which requests reached the server. Constructing a Data sends the opening
 * requests, block reads then go through its cache, and its destruction sends CloseData. A test
 * usually arranges a failure or a held call through server.control(), acts on the Data, then reads
 * the call counters and the logged block requests. Those counters run on through a test, so
 * ResetCounters comes before a step whose own requests are to be counted. A scripted fake server
 * supplies answers such as extreme ranges, and an altering proxy spoils a reply on its way.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/block_hold.h"
#include "data/data.h"
#include "data/enum_ultrasound_data.h"
#include "data/fake_server.h"
#include "data/notebook.h"
#include "data_server/test_server.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "support/altering_proxy.h"
#include "support/held_clock.h"
#include "support/patience.h"

namespace {

using data_server::TestServer;

// GoogleTest builds a new fixture for each test, so counters, injected failures and saved notebook
// records start afresh. The server is a member and outlives the locals of the test body, so a Data
// left open there can still close against a running server.
struct DataServerTest : testing::Test
{
  TestServer server;

  std::unique_ptr<Data> Open(const std::string& passport)
  {
    // The constructor does the whole opening, so a failed step throws from this line and no Data
    // comes back to the caller.
    return std::make_unique<Data>(server.passport(passport), server.port(), server.host());
  }
  int64_t Calls(const char* method) { return server.control().Calls(method); }
  std::vector<int32_t> RequestedStarts()
  {
    // The starts keep the order of the server's log, and repeats stay in, so comparing the list
    // checks order and absence of extra requests at once.
    std::vector<int32_t> starts;
    for (const auto& r : server.control().DataRequests())
      starts.push_back(r.start_mm);
    return starts;
  }
};

TEST_F(DataServerTest, OpensInTheFixedOrder)
{
  auto data = Open("standard.xml");
  for (const char* method : {"OpenData", "GetNotebook", "GetDataRange", "GetDataInfo"})
    EXPECT_EQ(Calls(method), 1) << method;
  // Opening loads no block; blocks are fetched when first read.
  EXPECT_EQ(Calls("GetData"), 0);
  EXPECT_EQ(data->get_block_len(), 1000);
  EXPECT_EQ(data->dataName(), "Standard 2 km");
  EXPECT_EQ(data->scheme(), "UDS-2R");
  EXPECT_EQ(data->left_rail_num(), 1);
  EXPECT_EQ(data->orientation(), data::eGenerator);
  EXPECT_FALSE(data->channels()->items().empty());
  // coords answers the range it has at once, and asks the server again without waiting.
  EXPECT_EQ(data->coords(), (std::pair<int32_t, int32_t>{0, 2000000}));
  EXPECT_TRUE(data->range_asked());
  // CloseData is sent by the destructor, so the recording has to go before the call is counted.
  data.reset();
  EXPECT_EQ(Calls("CloseData"), 1);

  EXPECT_EQ(Open("negative_start.xml")->orientation(), data::eBoiler);
}

TEST_F(DataServerTest, FailureAtEachStepClosesWhatWasOpened)
{
  struct Case
  {
    // The steps run in the order OpenData, GetNotebook, GetDataRange, GetDataInfo. A failure at
    // one must leave the later ones unsent; closes is 0 only for OpenData, since nothing was
    // opened by then.
    const char* failing;
    std::vector<const char*> not_called;
    int closes;
  };
  const std::vector<Case> cases{
      {"OpenData", {"GetNotebook", "GetDataRange", "GetDataInfo"}, 0},
      {"GetNotebook", {"GetDataRange", "GetDataInfo"}, 1},
      {"GetDataRange", {"GetDataInfo"}, 1},
      {"GetDataInfo", {}, 1},
  };
  for (const auto& c : cases) {
    // The cases share one server, and the counts of the previous case would add to this one.
    server.control().ResetCounters();
    // The count of 1 lets the failure hit just the next call of that method, so the following case
    // starts with nothing left to fail.
    server.control().FailNext(c.failing, 1, grpc::StatusCode::UNAVAILABLE, "injected");
    EXPECT_THROW(Open("standard.xml"), std::runtime_error) << c.failing;
    for (const char* method : c.not_called)
      EXPECT_EQ(Calls(method), 0) << c.failing << " then " << method;
    EXPECT_EQ(Calls("CloseData"), c.closes) << c.failing;
  }
}

// A notebook the server answers but that cannot be read, or that runs past its deadline, leaves
// the recording open without it, the reason kept for the user; a notebook that finds no server
// fails the opening as before.
TEST_F(DataServerTest, AnUnreadableNotebookOpensTheRecordingWithoutIt)
{
  for (const auto code : {grpc::StatusCode::RESOURCE_EXHAUSTED, grpc::StatusCode::DATA_LOSS,
                          grpc::StatusCode::DEADLINE_EXCEEDED}) {
    server.control().FailNext("GetNotebook", 1, code, "Received message larger than max");
    std::unique_ptr<Data> data;
    ASSERT_NO_THROW(data = Open("standard.xml")) << code;
    EXPECT_TRUE(data->GetNotebook()->records().empty());
    // The text is the operation, a line break, the numeric gRPC status and the server's message;
    // for RESOURCE_EXHAUSTED it reads "Failed to get Notebook", then "8: Received message larger
    // than max".
    EXPECT_EQ(data->GetNotebook()->load_error(), "Failed to get Notebook\n" +
                                                     std::to_string(int(code)) +
                                                     ": Received message larger than max");
    // A block that loads shows the recording is usable, not merely constructed.
    EXPECT_NE(data->get_block(0, 1000), nullptr);
  }
  // The injected failure is used up, so a plain opening reads the notebook and has no error to
  // report.
  EXPECT_TRUE(Open("standard.xml")->GetNotebook()->load_error().empty());
  server.control().FailNext("GetNotebook", 1, grpc::StatusCode::UNAVAILABLE, "gone");
  EXPECT_THROW(Open("standard.xml"), quorvex_data_lib::TransportError);
}

// The notebook's own deadline, run out while the server holds the call: the store stays empty
// with the reason, and the calls after it are still sent, however long the client holds calls
// back after a silent server. The client opens under the default deadlines.
TEST_F(DataServerTest, ANotebookPastItsDeadlineLeavesTheServerAsked)
{
  using namespace std::chrono_literals;
  quorvex_data_lib::Deadlines deadlines;
  quorvex_data_lib::QuorvexData client(server.passport("standard.xml"), server.host(),
                                       server.port(), deadlines);
  // Shortened only after the client has been constructed, so the opening cannot run into the 100
  // ms; the notebook request below is what does.
  deadlines.notebook = 100ms;
  client.set_deadlines(deadlines);
  // With a pause this long, counting the late notebook as a silent server would hold back the
  // fetch_coords below for ten minutes and fail the test.
  client.set_retry_policy({.server_pause = 10min});
  server.control().HoldCalls(true, "GetNotebook");
  // The constructor reads the notebook and returns once the deadline has passed, as the server
  // keeps holding the call until the next line.
  const data::Notebook notebook(client);
  server.control().HoldCalls(false);
  EXPECT_TRUE(notebook.records().empty());
  // 4 is gRPC's number for DEADLINE_EXCEEDED.
  EXPECT_EQ(notebook.load_error(), "Failed to get Notebook\n4: Deadline Exceeded");
  EXPECT_TRUE(client.answering());
  quorvex_data_lib::DataRange range;
  EXPECT_NO_THROW(client.fetch_coords(range));
  EXPECT_EQ(range.end_mm, 2000000);
}

// A block length that cannot be walked, or that is too short for a view of a useful width, refuses
// the opening with the length named; the shortest allowed opens.
TEST_F(DataServerTest, InvalidOrTooShortBlockLengthFailsAndCloses)
{
  // The second value is the expected error; a null one means the length must be accepted. 9 and 10
  // stand on either side of the shortest length that opens.
  const std::pair<int, const char*> cases[] = {
      {0, "Data: invalid block length 0"},
      {-1000, "Data: invalid block length -1000"},
      {1, "Data: block length 1 mm is too short to draw (at least 10 mm)"},
      {9, "Data: block length 9 mm is too short to draw (at least 10 mm)"},
      {10, nullptr},
  };
  for (const auto& [len, error] : cases) {
    SCOPED_TRACE(len);
    data_test::FakeServer fake;
    // Set before Data is constructed, because the length is checked during the opening.
    fake.block_length = len;
    try {
      Data data("fake.xml", fake.port(), "127.0.0.1");
      EXPECT_EQ(error, nullptr) << "block length " << len << " accepted";
      // Widened to 64 bits before multiplying, so the expected value itself cannot overflow.
      EXPECT_EQ(data.widest_view_mm(), int64_t{len} * Data::kMaxBlocksAcross);
    } catch (const std::runtime_error& e) {
      ASSERT_NE(error, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()), error);
    }
    // One close in both outcomes: after a refusal the failed opening sends it, and after a success
    // the destructor does, as data goes out of scope at the end of the try block.
    EXPECT_EQ(fake.close_calls.load(), 1);
  }
}

// A lying server's range and channel angle at the int32 limits, or a range that ends before it
// starts, refuse the opening with a clear error naming the operation and the recording (and close
// the recording) instead of overflowing the drawing arithmetic later.
TEST_F(DataServerTest, ExtremeRangeOrAngleRefusesTheOpening)
{
  struct Case
  {
    int32_t start, end, alpha;
    const char* error;
  };
  const Case cases[] = {
      {INT32_MIN, INT32_MAX, 0,
       "Failed to get fetch coords range (\"fake.xml\"): Value exceeds limit: -2147483648 on "
       "start_mm"},
      {0, INT32_MAX, 0,
       "Failed to get fetch coords range (\"fake.xml\"): Value exceeds limit: 2147483647 on "
       "end_mm"},
      {0, -5, 0,
       "Failed to get fetch coords range (\"fake.xml\"): Value exceeds limit: -5 on end_mm"},
      {0, 1000, INT32_MIN,
       "Failed to get data info (\"fake.xml\"): Value exceeds limit: -2147483648 on alpha"},
  };
  for (const Case& c : cases) {
    // A new fake for each case keeps close_calls counting from the start.
    data_test::FakeServer fake;
    fake.range_start = c.start;
    fake.range_end = c.end;
    fake.channel_alpha = c.alpha;
    try {
      Data data("fake.xml", fake.port(), "127.0.0.1");
      ADD_FAILURE() << c.error;
    } catch (const std::out_of_range& e) {
      // The whole text is compared, so the operation, the recording's name, the value and the
      // field all have to be right.
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_EQ(fake.close_calls.load(), 1);
  }
}

TEST_F(DataServerTest, APortPast65535IsRefusedNotTruncated)
{
  // A port is 16 bits wide, so 65536 + p cut to that width gives p again: 65536 + 50000 = 115536
  // would become 50000.
  const int port = 65536 + server.port();  // truncated, it would reach the running server
  try {
    Data data(server.passport("standard.xml"), port, server.host());
    ADD_FAILURE() << "port " << port << " accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "Invalid data server port " + std::to_string(port) + ": a port lies in 1..65535");
  }
  // The refusal comes before anything is sent, even to the server a truncated port would have
  // found.
  EXPECT_EQ(Calls("OpenData"), 0);
}

TEST_F(DataServerTest, EnumBlocksRequestsByFloorRule)
{
  auto data = Open("negative_start.xml");
  struct Case
  {
    int32_t from, to;
    std::vector<int32_t> starts;
  };
  // Starts round down, not towards zero: with blocks of 1000, -1500 belongs to -2000 and -1 to
  // -1000, where plain integer division would give -1000 and 0. Both ends of the span are
  // included, so 4000..5000 takes the block at 5000 for its single last millimetre.
  for (const auto& c : std::vector<Case>{{2500, 2500, {2000}},
                                         {-1500, -1, {-2000, -1000}},
                                         {0, 999, {0}},
                                         {4000, 5000, {4000, 5000}}}) {
    server.control().ResetCounters();
    std::vector<int32_t> visited;
    data->EnumBlocks(c.from, c.to, [&](const quorvex_data_lib::DataBlock& block) {
      visited.push_back(block.start_mm);
      return true;
    });
    // The blocks visited and the blocks requested must agree, in ascending order: none is loaded
    // without being shown.
    EXPECT_EQ(visited, c.starts) << c.from;
    EXPECT_EQ(RequestedStarts(), c.starts) << c.from;
    for (const auto& r : server.control().DataRequests()) {
      // The block ending at 0 asks up to -1 (an end of 0 would mean start + 4096 to the client).
      EXPECT_EQ(r.end_mm, r.start_mm == -1000 ? -1 : r.start_mm + 1000);
      EXPECT_TRUE(r.get_ultrasound && r.get_multimagnetic && r.get_hws);
    }
  }
  // Everything is cached now: a second walk sends nothing.
  server.control().ResetCounters();
  data->EnumBlocks(-1500, 5000, [](const auto&) { return true; });
  // The cases above loaded -2000, -1000, 0, 2000, 4000 and 5000. The walk from -2000 to 5000
  // therefore asks only for the two starts between them that no case touched.
  EXPECT_EQ(RequestedStarts(), (std::vector<int32_t>{1000, 3000}));

  // The block before 0 holds its own samples only.
  auto block = data->get_block(-1000, 0);
  ASSERT_NE(block, nullptr);
  size_t samples = 0;
  for (const auto& channel : block->ultrasound.channels)
    for (const auto& s : channel.samples) {
      EXPECT_LT(s.coord, 0);
      ++samples;
    }
  // Without this count the loop above would pass on a block with no samples at all.
  EXPECT_GT(samples, 0u);
}

TEST_F(DataServerTest, StopsOnFalse)
{
  auto data = Open("standard.xml");
  int calls = 0;
  // The first call makes calls 1, and 1 < 1 is false, so the walk ends after one block although
  // the span holds ten.
  data->EnumBlocks(0, 9999, [&](const auto&) { return ++calls < 1; });
  EXPECT_EQ(calls, 1);
  // Blocks are asked for one at a time as the walk reaches them, so stopping early also saves the
  // requests for the rest.
  EXPECT_EQ(RequestedStarts(), std::vector<int32_t>{0});
}

TEST_F(DataServerTest, FailedLoadRuleAgainstTheServer)
{
  auto data = Open("standard.xml");
  test_support::HeldClock held;
  // The clock moves only when the test advances it, so a slow run cannot let the retry pause end
  // by itself.
  data->set_clock(held.function());
  // Sets the highest good start to 5000, which decides how the two failures below are treated.
  ASSERT_NE(data->get_block(5000, 6000), nullptr);
  // One failure is for 3000, the other for 7000.
  server.control().FailNext("GetData", 2, grpc::StatusCode::INTERNAL, "injected");
  // 3000 lies below the highest good start, so the failure is kept as an empty block, a hole in
  // the recording. 7000 lies past it and gives null, as data may still come there.
  auto hole = data->get_block(3000, 4000);
  ASSERT_NE(hole, nullptr);
  EXPECT_TRUE(hole->ultrasound.channels.empty());
  EXPECT_EQ(data->get_block(7000, 8000), nullptr);
  server.control().ResetCounters();
  // The same pointer comes back: the hole is cached and is not asked for again.
  EXPECT_EQ(data->get_block(3000, 4000), hole);
  // Refused past the highest good start: asked for again once its pause is over.
  EXPECT_EQ(data->get_block(7000, 8000), nullptr);
  EXPECT_EQ(Calls("GetData"), 0);
  // Advancing by exactly the default first pause is enough for the block to be asked for again.
  held.advance(quorvex_data_lib::RetryPolicy{}.block_pause.first);
  EXPECT_NE(data->get_block(7000, 8000), nullptr);
  EXPECT_EQ(RequestedStarts(), std::vector<int32_t>{7000});
}

// The server is killed while the user scrolls back over loaded ground and started again: the
// blocks that failed meanwhile are no holes and come back without reopening the recording.
TEST_F(DataServerTest, BlocksLostToAnOutageComeBackWhenTheServerReturns)
{
  auto data = Open("standard.xml");
  // A good block at 9000 puts the later failures below the highest good start, where a refusal by
  // the server would be cached as a hole.
  ASSERT_NE(data->get_block(9000, 10000), nullptr);
  // With no pause, each read after a failure goes out to the server instead of being held back.
  data->set_retry_policy({.server_pause = std::chrono::milliseconds(0)});
  server.Stop();
  testing::internal::CaptureStderr();
  EXPECT_EQ(data->get_block(3000, 4000), nullptr);
  EXPECT_EQ(data->get_block(4000, 5000), nullptr);
  server.Restart();
  // The channel reconnects within its (short) reconnect backoff.
  std::shared_ptr<const quorvex_data_lib::DataBlock> back;
  const auto patience = std::chrono::steady_clock::now() + test_support::kPatience;
  while (!back && std::chrono::steady_clock::now() < patience) {
    // Polls with 8000, which has not failed before, and leaves 3000 and 4000 for the checks after
    // it.
    back = data->get_block(8000, 9000);
    if (!back)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(back, nullptr);
  // The server's own cancelled and late answers are no holes either.
  server.control().FailNext("GetData", 1, grpc::StatusCode::CANCELLED, "cancelled");
  EXPECT_EQ(data->get_block(3000, 4000), nullptr);
  server.control().FailNext("GetData", 1, grpc::StatusCode::DEADLINE_EXCEEDED, "late");
  EXPECT_EQ(data->get_block(4000, 5000), nullptr);
  testing::internal::GetCapturedStderr();
  for (const int32_t start : {3000, 4000}) {
    const auto block = data->get_block(start, start + 1000);
    ASSERT_NE(block, nullptr) << start;
    // A hole is a non-null block without channels, so the null check alone would not tell it from
    // a loaded one.
    EXPECT_FALSE(block->ultrasound.channels.empty()) << start;
  }

  // Within the retry pause a lost server costs one request, not one per block.
  data->set_retry_policy({.server_pause = std::chrono::hours(1)});
  server.Stop();
  testing::internal::CaptureStderr();
  for (const int32_t start : {5000, 6000, 7000})
    EXPECT_EQ(data->get_block(start, start + 1000), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("[6000"), std::string::npos);
  // Blocks already in the cache are answered even while the server is down.
  EXPECT_NE(data->get_block(3000, 4000), nullptr);
  server.Restart();
}

// A hold answers for every block of its span: a block it could not have is missing for whoever
// reads through it (a tile's passes, each over every block), and none of them asks the server
// for it again; without the hold the block is asked for as usual.
TEST_F(DataServerTest, ABlockTheHoldCouldNotHaveIsMissingForItsReaders)
{
  auto data = Open("standard.xml");
  // No pause after the failure, so the last read without the hold can reach the server at once.
  data->set_retry_policy({.server_pause = std::chrono::milliseconds(0)});
  server.control().ResetCounters();
  server.control().FailNext("GetData", 1, grpc::StatusCode::UNAVAILABLE, "busy");
  testing::internal::CaptureStderr();
  // The hold loads its span when constructed: 3000..3999 is one block, and that request takes the
  // injected failure.
  const data::BlockHold hold(*data, 3000, 3999);
  testing::internal::GetCapturedStderr();
  // The failed block keeps its place in the hold as a null entry, which is how readers can tell it
  // was already tried.
  ASSERT_EQ(hold.blocks().size(), 1u);
  EXPECT_EQ(hold.find(3000), nullptr);
  EXPECT_EQ(Calls("GetData"), 1);

  EXPECT_EQ(data->get_block(3000, 4000, &hold), nullptr);
  int visited = 0;
  data->EnumBlocks(
      3000, 3999,
      [&](const quorvex_data_lib::DataBlock&) {
        ++visited;
        return true;
      },
      &hold);
  EXPECT_EQ(visited, 0);
  EXPECT_EQ(Calls("GetData"), 1);

  EXPECT_NE(data->get_block(3000, 4000), nullptr);
  EXPECT_EQ(Calls("GetData"), 2);
}

TEST_F(DataServerTest, ChannelHwsNeedsACachedBlock)
{
  auto data = Open("standard.xml");
  const data::ChannelKey key = data->channels()->items().front().key();
  // This lookup reads only what is cached: for a block not loaded yet it returns nothing and sends
  // no request, unlike GetHws below.
  EXPECT_TRUE(data->GetChannelHWS(1500, key).empty());
  EXPECT_EQ(Calls("GetData"), 0);
  const auto hws = data->GetHws(1500, false);
  EXPECT_EQ(RequestedStarts(), std::vector<int32_t>{1000});
  ASSERT_FALSE(hws.items.empty());
  // 1999 is the last millimetre of the block starting at 1000, which GetHws loaded for 1500.
  const auto values = data->GetChannelHWS(1999, key);
  EXPECT_FALSE(values.empty());
  // Built from the full list by keeping the items of this rail and number, which is what the
  // channel lookup must return.
  std::map<std::string, int32_t> expected;
  for (const auto& item : hws.items) {
    if (item.rail == key.rail && item.num == key.num)
      expected[item.name] = item.value;
  }
  EXPECT_EQ(values, expected);
  EXPECT_EQ(Calls("GetData"), 1);
}

TEST_F(DataServerTest, PathCoordsInOneRequest)
{
  auto data = Open("standard.xml");
  // Answers come one per requested coordinate and in the same order, so the repeated 5000 gets an
  // answer of its own.
  const auto answers = data->GetPathCoords({5000, 5000, 7000});
  EXPECT_EQ(Calls("GetPathCoord"), 1);
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(answers[0] && answers[2]);
  EXPECT_EQ(answers[0]->km, answers[1]->km);
  EXPECT_EQ(answers[0]->mm, answers[1]->mm);
  EXPECT_NE(answers[0]->mm, answers[2]->mm);
  EXPECT_TRUE(data->GetPathCoords({}).empty());
  // An empty list still costs a request.
  EXPECT_EQ(Calls("GetPathCoord"), 2);
}

TEST_F(DataServerTest, VideoThroughTheClient)
{
  auto data = Open("standard.xml");
  const auto channels = data->OpenVideo();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].name, "cam_left");
  int frames = 0;
  data->GetFrames(0, 1000, std::nullopt, 10,
                  [&](int mm, int next_mm, const void* bytes, size_t size) {
                    EXPECT_LT(mm, next_mm);
                    EXPECT_NE(bytes, nullptr);
                    EXPECT_GT(size, 0u);
                    // The second frame makes this 2 < 2, so returning false ends the stream there.
                    return ++frames < 2;
                  });
  EXPECT_EQ(frames, 2);
  EXPECT_TRUE(Open("no_video.xml")->OpenVideo().empty());
}

// --- notebook store ---

quorvex_data_lib::NotebookRecord NewRecord(int mark)
{
  // The id is left as constructed, and SaveRecord takes such a record as new: the store grows by
  // one and the new id is returned.
  quorvex_data_lib::NotebookRecord record;
  record.mark_coord = mark;
  record.description = "crack";
  record.channel = {"1:N1"};
  return record;
}

TEST_F(DataServerTest, NotebookSaveSendsOnlyChanges)
{
  auto data = Open("standard.xml");
  data::Notebook& notebook = *data->GetNotebook();
  const size_t before = notebook.records().size();

  const int id = notebook.SaveRecord(NewRecord(1234));
  ASSERT_GE(id, 0);
  EXPECT_EQ(Calls("UpdateNotebookRecords"), 1);
  ASSERT_EQ(notebook.records().size(), before + 1);
  // A copy, so that the record compared and changed below does not follow the store when later
  // saves alter it.
  const auto stored = notebook.records().at(id);
  EXPECT_EQ(stored.id, id);
  EXPECT_EQ(stored.mark_coord, 1234);

  EXPECT_EQ(notebook.SaveRecord(stored), id);
  EXPECT_EQ(Calls("UpdateNotebookRecords"), 1) << "an equal record is not sent";

  auto changed = stored;
  changed.description = "bolt hole";
  EXPECT_EQ(notebook.SaveRecord(changed), id);
  EXPECT_EQ(Calls("UpdateNotebookRecords"), 2);
  EXPECT_EQ(notebook.records().at(id).description, "bolt hole");

  // The store mirrors the server: a fresh open sees the same records.
  auto again = Open("standard.xml");
  EXPECT_EQ(again->GetNotebook()->records().size(), notebook.records().size());
  EXPECT_EQ(again->GetNotebook()->records().at(id).description, "bolt hole");

  std::vector<int> marks;
  // Both ends of the range are included, so a range of one millimetre finds the record on it. A
  // reversed range finds nothing.
  notebook.GetRecords(1234, 1234, [&](const auto& r) { marks.push_back(r.mark_coord); });
  EXPECT_EQ(marks, std::vector<int>{1234});
  marks.clear();
  notebook.GetRecords(2000, 1000, [&](const auto& r) { marks.push_back(r.mark_coord); });
  EXPECT_TRUE(marks.empty());
}

TEST_F(DataServerTest, NotebookReadOnlyAndOtherFailures)
{
  auto readonly = Open("readonly_notebook.xml");
  const auto before = readonly->GetNotebook()->records().size();
  try {
    readonly->GetNotebook()->SaveRecord(NewRecord(10));
    ADD_FAILURE() << "read-only save accepted";
  } catch (const data::Notebook::NotebookReadOnly& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Failed to save Notebook\n", 0), 0u) << text;
    EXPECT_NE(text.find("ReadOnly"), std::string::npos);
  }
  EXPECT_EQ(readonly->GetNotebook()->records().size(), before);

  auto data = Open("standard.xml");
  // The message speaks of readonly, yet the failure is not reported as NotebookReadOnly:
  // SaveRecord logs it and returns -1.
  server.control().FailNext("UpdateNotebookRecords", 1, grpc::StatusCode::INTERNAL,
                            "notebook is readonly");
  testing::internal::CaptureStderr();
  EXPECT_EQ(data->GetNotebook()->SaveRecord(NewRecord(10)), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Notebook::SaveRecord: Failed to save Notebook\n", 0), 0u) << err;
}

TEST_F(DataServerTest, RemoveWaitsForTheServer)
{
  auto data = Open("standard.xml");
  data::Notebook& notebook = *data->GetNotebook();
  const int id = notebook.SaveRecord(NewRecord(500));
  ASSERT_GE(id, 0);

  // An id the store does not hold is ignored without asking the server.
  notebook.RemoveNoteRecord(987654);
  EXPECT_EQ(Calls("RemoveNotebookRecords"), 0);

  server.control().FailNext("RemoveNotebookRecords", 1, grpc::StatusCode::UNAVAILABLE, "down");
  try {
    notebook.RemoveNoteRecord(id);
    ADD_FAILURE() << "failed removal not reported";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Failed to remove Notebook", 0), 0u) << e.what();
  }
  EXPECT_EQ(notebook.records().count(id), 1u)
      << "the record must stay while the server still has it";

  // The one injected failure is used up, so the same removal now succeeds, and the record goes
  // from the store and from the server.
  notebook.RemoveNoteRecord(id);
  EXPECT_EQ(notebook.records().count(id), 0u);
  EXPECT_EQ(Open("standard.xml")->GetNotebook()->records().count(id), 0u);
}

TEST_F(DataServerTest, GpsFillWithNoneOneOrTwoPoints)
{
  auto data = Open("standard.xml");
  auto inside = NewRecord(5000);
  inside.lat.reset();
  data->GetNotebook()->UpdateRecGPS(inside);
  ASSERT_TRUE(inside.lat && inside.lon);

  auto outside = NewRecord(-5000);  // before the recording: no point
  data->GetNotebook()->UpdateRecGPS(outside);
  EXPECT_FALSE(outside.lat || outside.lon);

  auto unchanged = NewRecord(5000);
  unchanged.lat = 1.0;
  unchanged.lon = 2.0;
  // A failed GPS request is only logged, and the coordinates the record already had stay as they
  // were.
  server.control().FailNext("GetGpsData", 1, grpc::StatusCode::INTERNAL, "gps down");
  testing::internal::CaptureStderr();
  data->GetNotebook()->UpdateRecGPS(unchanged);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Notebook::updateRecGPS: Failed to request Gps Coord", 0), 0u) << err;
  EXPECT_EQ(unchanged.lat, 1.0);
  EXPECT_EQ(unchanged.lon, 2.0);

  data_test::FakeServer fake;
  Data two("fake.xml", fake.port(), "127.0.0.1");
  // Two points for one mark leave the record without coordinates; only a single point is taken.
  for (int points : {2, 1}) {
    fake.gps_points = points;
    auto record = NewRecord(100);
    two.GetNotebook()->UpdateRecGPS(record);
    EXPECT_EQ(record.lat.has_value(), points == 1) << points;
    EXPECT_EQ(record.lon.has_value(), points == 1) << points;
    if (points == 1 && record.lat && record.lon) {
      EXPECT_EQ(*record.lat, 55.5);
      EXPECT_EQ(*record.lon, 37.25);
    }
  }
}

TEST_F(DataServerTest, UltrasoundEnumerationOverServerBlocks)
{
  auto data = Open("standard.xml");
  data::EnumUltrasoundData walker(*data, data::ProcessingParam{1, 0});
  // The end is inclusive, so 10000..12999 covers exactly three blocks and a fourth request would
  // show a wrong bound.
  walker.SetCoords(10000, 12999, {});
  size_t records = 0;
  walker.EnumData([&](const data::ChannelKey& key, const data::Channel& channel,
                      const auto& samples, const auto& ground) {
    EXPECT_FALSE(channel.is_continues());
    EXPECT_EQ(channel.key(), key);
    EXPECT_FALSE(samples.empty() && ground.empty());
    ++records;
  });
  EXPECT_GT(records, 0u);
  EXPECT_EQ(RequestedStarts(), (std::vector<int32_t>{10000, 11000, 12000}));
}

// A record with a text that is not valid UTF-8 does not cost the notebook: the others are in the
// store, and the one left out is named for the user.
TEST_F(DataServerTest, ANotebookRecordThatCannotBeReadIsLeftOutAndNamed)
{
  test_support::AlteringProxy proxy(server.host(), server.port());
  // Opens through the proxy, so that the notebook reply can be altered on its way to the client.
  const auto open = [&] {
    return std::make_unique<Data>(server.passport("standard.xml"), proxy.port(), proxy.host());
  };
  std::vector<int> ids;
  {
    auto data = open();
    // Saved while nothing is altered yet, so the server holds at least three good records and
    // index 1 exists in the reply spoiled below.
    for (int i = 0; i < 3; ++i)
      ASSERT_GE(data->GetNotebook()->SaveRecord(NewRecord(1000 * (i + 1))), 0);
    for (const auto& [id, record] : data->GetNotebook()->records())
      ids.push_back(id);
  }
  // Atomic because the callback that sets it may run on a thread of the proxy.
  std::atomic<int> spoiled{-1};
  proxy.SetAlter("GetNotebook", [&](google::protobuf::Message& m) {
    auto& reply = static_cast<quorvex_data_server::NotebookResponse&>(m);
    // The byte 0xD0 opens a two-byte UTF-8 sequence, and nothing follows it here, so the text is
    // not valid.
    reply.mutable_records(1)->set_placement("km \xd0");
    spoiled = reply.records(1).id();
  });
  testing::internal::CaptureStderr();  // the proxy's protobuf complains as it sends
  const auto data = open();
  testing::internal::GetCapturedStderr();
  const data::Notebook& notebook = *data->GetNotebook();
  EXPECT_TRUE(notebook.load_error().empty());
  EXPECT_EQ(notebook.records().size(), ids.size() - 1);
  ASSERT_EQ(notebook.skipped().size(), 1u);
  EXPECT_EQ(notebook.records().count(spoiled), 0u);
  EXPECT_EQ(notebook.skipped()[0],
            "record " + std::to_string(spoiled) + ": placement is not valid UTF-8");
}

}  // namespace
