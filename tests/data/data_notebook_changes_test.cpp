// Notebook changes and closings that nothing waits for: their answers come as posted calls of the
// thread that asked, the store changes as the waiting forms change it, and a store or a recording
// that goes first leaves nothing behind to call.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QCoreApplication>

#include "data/closing_calls.h"
#include "data/data.h"
#include "data/notebook.h"
#include "data_server/test_server.h"
#include "proto/quorvex_data_server.pb.h"
#include "support/altering_proxy.h"
#include "support/wait_until.h"
#include "support/waits_on_this_thread.h"

namespace {

using data_server::TestServer;

quorvex_data_lib::NotebookRecord new_record(int mark, const std::string& description)
{
  quorvex_data_lib::NotebookRecord record;
  record.id = -1;
  record.mark_coord = mark;
  record.description = description;
  record.channel = {"1:N1"};
  return record;
}

class NotebookChanges : public testing::Test
{
protected:
  std::unique_ptr<Data> Open(int port)
  {
    return std::make_unique<Data>(server.passport("standard.xml"), port, server.host());
  }
  int64_t Calls(const char* method) { return server.control().Calls(method); }
  bool HeldCalls(int count)
  {
    return test_support::WaitUntil([&] { return server.control().HeldCalls() == count; });
  }

  TestServer server;
};

// A save sends the GPS request and the save without waiting here; the event loop runs while the
// server holds the save, and the answer comes as a posted call with the stored record, its GPS
// point filled. An unchanged record answers at once and sends nothing.
TEST_F(NotebookChanges, ASaveWaitsForNothingAndItsAnswerComesLater)
{
  auto data = Open(server.port());
  data::Notebook& store = *data->GetNotebook();
  server.control().HoldCalls(true, "UpdateNotebookRecords");
  std::optional<data::Notebook::SaveOutcome> outcome;
  {
    const test_support::WaitsOnThisThread waits;
    store.StartSave(new_record(5000, "later"), [&](const auto& o) { outcome = o; });
    ASSERT_TRUE(HeldCalls(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(store.changing());
    server.control().HoldCalls(false);
    ASSERT_TRUE(test_support::WaitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(waits.text(), "");
  }
  ASSERT_GE(outcome->id, 0);
  EXPECT_FALSE(store.changing());
  const auto& stored = store.records().at(outcome->id);
  EXPECT_EQ(stored.description, "later");
  EXPECT_TRUE(stored.lat && stored.lon) << "the GPS point was not filled";
  EXPECT_EQ(Calls("UpdateNotebookRecords"), 1);

  outcome.reset();
  store.StartSave(stored, [&](const auto& o) { outcome = o; });
  ASSERT_TRUE(test_support::WaitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->id, stored.id);
  EXPECT_EQ(Calls("UpdateNotebookRecords"), 1) << "an equal record is not sent";
}

// A save answered without a record of a known id may have been stored: the next save of it reads
// the notebook again first, finds the record kept, and stores nothing twice.
TEST_F(NotebookChanges, ASaveTheServerMayHaveKeptIsNotStoredTwice)
{
  test_support::AlteringProxy proxy(server.host(), server.port());
  auto data = Open(proxy.port());
  data::Notebook& store = *data->GetNotebook();
  const size_t before = store.records().size();
  // Stored, but answered with a second record of no known id.
  proxy.SetAlter("UpdateNotebookRecords", [](google::protobuf::Message& reply) {
    static_cast<quorvex_data_server::NotebookResponse&>(reply).add_records()->set_id(-1);
  });
  std::optional<data::Notebook::SaveOutcome> outcome;
  testing::internal::CaptureStderr();
  store.StartSave(new_record(7000, "kept?"), [&](const auto& o) { outcome = o; });
  ASSERT_TRUE(test_support::WaitUntil([&] { return outcome.has_value(); }));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome->id, -1);
  EXPECT_FALSE(outcome->read_only);
  EXPECT_TRUE(store.save_maybe_kept());
  EXPECT_EQ(store.records().size(), before);

  proxy.SetAlter("UpdateNotebookRecords", nullptr);
  const int64_t sent = Calls("UpdateNotebookRecords");
  outcome.reset();
  store.StartSave(new_record(7000, "kept?"), [&](const auto& o) { outcome = o; });
  ASSERT_TRUE(test_support::WaitUntil([&] { return outcome.has_value(); }));
  ASSERT_GE(outcome->id, 0);
  EXPECT_TRUE(outcome->read_again);
  EXPECT_FALSE(store.save_maybe_kept());
  EXPECT_EQ(Calls("UpdateNotebookRecords"), sent) << "sent again";
  EXPECT_EQ(store.records().size(), before + 1);
  EXPECT_EQ(Open(server.port())->GetNotebook()->records().size(), before + 1);
}

// A removal: a refusal names itself and keeps the record; an unknown id sends nothing.
TEST_F(NotebookChanges, ARemovalKeepsTheRecordUntilTheServerRemovedIt)
{
  auto data = Open(server.port());
  data::Notebook& store = *data->GetNotebook();
  const int id = store.SaveRecord(new_record(500, "to go"));
  ASSERT_GE(id, 0);
  std::optional<std::optional<std::string>> failure;
  const auto removed = [&](std::optional<std::string> f) { failure = std::move(f); };

  store.StartRemove(987654, removed);
  ASSERT_TRUE(failure);
  EXPECT_FALSE(*failure);
  EXPECT_EQ(Calls("RemoveNotebookRecords"), 0);

  failure.reset();
  server.control().FailNext("RemoveNotebookRecords", 1, grpc::StatusCode::UNAVAILABLE, "down");
  store.StartRemove(id, removed);
  ASSERT_TRUE(test_support::WaitUntil([&] { return failure.has_value(); }));
  ASSERT_TRUE(*failure);
  EXPECT_EQ(failure->value().rfind("Failed to remove Notebook", 0), 0u) << failure->value();
  EXPECT_EQ(store.records().count(id), 1u);

  failure.reset();
  store.StartRemove(id, removed);
  EXPECT_EQ(store.records().count(id), 1u) << "gone before the server said so";
  ASSERT_TRUE(test_support::WaitUntil([&] { return failure.has_value(); }));
  EXPECT_FALSE(*failure);
  EXPECT_EQ(store.records().count(id), 0u);
}

// A recording closed while its save waits: the save is cancelled and its answer never comes.
TEST_F(NotebookChanges, AStoreThatGoesFirstIsCalledByNothing)
{
  auto data = Open(server.port());
  server.control().HoldCalls(true, "UpdateNotebookRecords");
  bool answered = false;
  data->GetNotebook()->StartSave(new_record(900, "never"), [&](const auto&) { answered = true; });
  ASSERT_TRUE(HeldCalls(1));
  data.reset();
  server.control().HoldCalls(false);
  ASSERT_TRUE(HeldCalls(0));
  QCoreApplication::processEvents();
  EXPECT_FALSE(answered);
}

// A recording closed through the closings does not wait for the server's answer here; the
// closings still on their way when they go are waited for, not cut short.
TEST_F(NotebookChanges, ARecordingClosesWithoutWaitingHere)
{
  auto closings = std::make_unique<data::ClosingCalls>();
  auto data = Open(server.port());
  data->CloseThrough(closings.get());
  server.control().HoldCalls(true, "CloseData");
  {
    const test_support::WaitsOnThisThread waits;
    data.reset();
    EXPECT_EQ(waits.text(), "");
  }
  EXPECT_EQ(closings->pending(), 1u);
  ASSERT_TRUE(HeldCalls(1));
  server.control().HoldCalls(false);
  EXPECT_TRUE(test_support::WaitUntil([&] { return closings->pending() == 0; }));
  EXPECT_EQ(Calls("CloseData"), 1);

  auto second = Open(server.port());
  second->CloseThrough(closings.get());
  server.control().HoldCalls(true, "CloseData");
  second.reset();
  std::thread release([this] {
    if (HeldCalls(1))
      server.control().HoldCalls(false);
  });
  closings.reset();
  release.join();
  EXPECT_EQ(Calls("CloseData"), 2);
}

}  // namespace
