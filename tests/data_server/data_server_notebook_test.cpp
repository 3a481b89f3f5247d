// The notebook: default records, saving, removing, the side file that outlives the server, and
// the read-only refusal.
#include <fstream>

#include "data_server/notebook_store.h"
#include "server_fixture.h"

namespace data_server_test {
namespace {

using ::testing::HasSubstr;

// Saves, removes and reads notebook records through the stub, and compares whole messages as
// serialised bytes so that a change in any field shows. NewRecord builds a record with id -1,
// which asks the server to number it. The sample notebook starts with ten records, so the first
// one saved gets id 11. Tests of persistence restart the server, then make a new stub and open the
// passport again before they read. The refusal tests read the notebook before and after, to show
// that a failed change left nothing behind.
pb::NotebookRecord NewRecord(const std::string& description)
{
  pb::NotebookRecord r;
  r.set_id(-1);
  r.set_included(1);
  r.set_mark_coord(12'345);
  r.set_km(123);
  r.set_mm(468'345);
  r.set_defect_code("21.1");
  r.set_description(description);
  r.set_action("Замена рельса");
  r.set_placement("Головка");
  r.set_exam("ДР");
  r.set_speed_limit(-1);
  r.set_thread(-1);
  r.set_ntb_type("Дефект");
  r.add_channel("70+");
  r.add_channel("42-");
  // Zero is set explicitly because these fields track presence: has_lat() is then true, which it
  // would not be for a field left alone.
  r.set_lat(0.0);
  r.set_lon(0.0);
  return r;
}

// Sends all the ids in one request, so that a list mixing known and unknown ids can be tested as a
// whole.
grpc::Status Remove(pb::QuorvexDataServer::Stub& stub, uint32_t id, std::vector<int32_t> ids)
{
  grpc::ClientContext ctx;
  pb::RemoveNotebookRecordsRequest req;
  req.mutable_handle()->set_id(id);
  for (const int32_t i : ids)
    req.add_ids(i);
  google::protobuf::Empty empty;
  return stub.RemoveNotebookRecords(&ctx, req, &empty);
}

TEST_F(ServerTest, DefaultNotebookHasAboutTenRecordsNumberedFromOne)
{
  pb::NotebookResponse notebook;
  ASSERT_TRUE(GetNotebook(Open("standard.xml"), notebook).ok());
  ASSERT_EQ(notebook.records_size(), 10);
  for (int i = 0; i < notebook.records_size(); ++i) {
    const auto& r = notebook.records(i);
    EXPECT_EQ(r.id(), i + 1);
    EXPECT_GE(r.mark_coord(), 0);
    // Marks fall inside the recording, whose end at 2000000 mm is itself excluded.
    EXPECT_LT(r.mark_coord(), 2'000'000);
    EXPECT_FALSE(r.description().empty());
    EXPECT_TRUE(r.has_lat() && r.has_lon());
  }
}

TEST_F(ServerTest, NewRecordGetsNewIdAndReplyIsExactlyTheStoredRecord)
{
  const uint32_t id = Open("standard.xml");
  pb::NotebookResponse saved;
  ASSERT_TRUE(Save(id, NewRecord("Трещина"), saved).ok());
  ASSERT_EQ(saved.records_size(), 1);
  pb::NotebookRecord expected = NewRecord("Трещина");
  // The id is the one permitted difference from what was sent; a field dropped, added or altered
  // by the server would make the bytes differ.
  expected.set_id(11);
  EXPECT_EQ(saved.records(0).SerializeAsString(), expected.SerializeAsString());
  EXPECT_TRUE(saved.records(0).has_lat());

  // Replacing keeps the id; the notebook holds exactly what was answered.
  pb::NotebookRecord changed = saved.records(0);
  changed.set_description("Changed");
  changed.set_included(0);
  // The record is a copy, so it keeps its values while `saved` is overwritten by the new reply.
  ASSERT_TRUE(Save(id, changed, saved).ok());
  ASSERT_EQ(saved.records_size(), 1);
  EXPECT_EQ(saved.records(0).SerializeAsString(), changed.SerializeAsString());

  pb::NotebookResponse notebook;
  ASSERT_TRUE(GetNotebook(Open("standard.xml"), notebook).ok());  // another handle, same notebook
  ASSERT_EQ(notebook.records_size(), 11);
  // Index 10 is the eleventh record: the replacement took the place of the old version and was not
  // added as a twelfth.
  EXPECT_EQ(notebook.records(10).SerializeAsString(), changed.SerializeAsString());
}

TEST_F(ServerTest, RemovedIdsAreNotGivenOutAgain)
{
  const uint32_t id = Open("standard.xml");
  // Removing the highest id is the telling case: numbering from the largest id still present would
  // give 10 again, where 11 is expected.
  ASSERT_TRUE(Remove(*stub, id, {10}).ok());
  pb::NotebookResponse saved;
  ASSERT_TRUE(Save(id, NewRecord("after removal"), saved).ok());
  EXPECT_EQ(saved.records(0).id(), 11);
  pb::NotebookResponse notebook;
  ASSERT_TRUE(GetNotebook(id, notebook).ok());
  // Ten records, less one removed, plus one saved.
  EXPECT_EQ(notebook.records_size(), 10);
}

TEST_F(ServerTest, BadNotebookChangesAreRefusedAndLoseNothing)
{
  const uint32_t id = Open("standard.xml");
  pb::NotebookResponse before;
  ASSERT_TRUE(GetNotebook(id, before).ok());

  // Each call is stored as a closure, so building the table sends nothing and the loop below runs
  // the cases one at a time.
  struct Case
  {
    const char* what;
    std::function<grpc::Status()> call;
    grpc::StatusCode code;
  };
  pb::NotebookRecord unknown = NewRecord("x");
  unknown.set_id(999);
  pb::NotebookRecord zero = NewRecord("x");
  zero.set_id(0);
  const Case cases[] = {
      {"unknown id",
       [&] {
         pb::NotebookResponse r;
         return Save(id, unknown, r);
       },
       grpc::StatusCode::NOT_FOUND},
      {"id 0",
       [&] {
         pb::NotebookResponse r;
         return Save(id, zero, r);
       },
       grpc::StatusCode::INVALID_ARGUMENT},
      {"no record",
       [&] {
         grpc::ClientContext ctx;
         pb::UpdateNotebookRecordsRequest req;
         req.mutable_handle()->set_id(id);
         pb::NotebookResponse r;
         return stub->UpdateNotebookRecords(&ctx, req, &r);
       },
       grpc::StatusCode::INVALID_ARGUMENT},
      {"remove unknown among known",
       [&] {
         // Record 1 exists and 999 does not. The list must be refused whole, and the final
         // comparison would show it if record 1 had gone first.
         return Remove(*stub, id, {1, 999});
       },
       grpc::StatusCode::NOT_FOUND},
      {"unknown handle",
       [&] {
         pb::NotebookResponse r;
         return Save(id + 1, NewRecord("x"), r);
       },
       grpc::StatusCode::NOT_FOUND},
  };
  for (const Case& c : cases) {
    const grpc::Status status = c.call();
    EXPECT_EQ(status.error_code(), c.code) << c.what;
    EXPECT_FALSE(status.error_message().empty()) << c.what;
  }
  // One comparison serves all the cases, since a change kept from any of them would alter the
  // bytes.
  pb::NotebookResponse after;
  ASSERT_TRUE(GetNotebook(id, after).ok());
  EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
}

TEST_F(ServerTest, NotebookChangesSurviveARestart)
{
  uint32_t id = Open("standard.xml");
  pb::NotebookResponse saved;
  ASSERT_TRUE(Save(id, NewRecord("kept"), saved).ok());
  ASSERT_TRUE(Remove(*stub, id, {3}).ok());
  pb::NotebookResponse before;
  ASSERT_TRUE(GetNotebook(id, before).ok());
  // The side file lies next to the passport and is named after it, with ".notebook" appended.
  EXPECT_TRUE(std::filesystem::exists(server.catalog_dir() / "standard.xml.notebook"));

  server.Restart();
  // The old stub's channel belongs to the server before the restart, so a new one is made from the
  // current port.
  stub = MakeStub(server.port());
  id = Open("standard.xml");
  pb::NotebookResponse after;
  ASSERT_TRUE(GetNotebook(id, after).ok());
  EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
  // Ids continue after the restart.
  ASSERT_TRUE(Save(id, NewRecord("next"), saved).ok());
  // The record saved before the restart took 11, so the next is 12; the gap left by removed record
  // 3 is not filled.
  EXPECT_EQ(saved.records(0).id(), 12);
}

TEST_F(ServerTest, EveryFieldSurvivesARestartExactly)
{
  uint32_t id = Open("standard.xml");
  // These characters are easily lost in XML: a parser turns an unescaped CR LF into LF, and in an
  // attribute a raw line break or tab into a space. The text "&amp;" must come back as those five
  // characters, not as a single ampersand.
  pb::NotebookRecord r =
      NewRecord("line one\nline two\r\n\ttab \"quoted\" <b>&amp; # not a comment");
  r.set_action("");
  r.set_placement("  leading and trailing  ");
  // Seventeen significant digits are needed to restore any double exactly; the six digits a stream
  // prints by default would give 55.1235.
  r.set_lat(55.123456789012345);
  r.set_lon(-0.000000000001);
  r.set_speed_limit(-1);
  r.set_thread(1);
  // An empty entry must stay as the third channel and not be dropped as if it were absent.
  r.add_channel("");
  pb::NotebookResponse saved;
  ASSERT_TRUE(Save(id, r, saved).ok());
  ASSERT_EQ(saved.records_size(), 1);
  const std::string stored = saved.records(0).SerializeAsString();

  server.Restart();
  stub = MakeStub(server.port());
  id = Open("standard.xml");
  pb::NotebookResponse after;
  ASSERT_TRUE(GetNotebook(id, after).ok());
  ASSERT_EQ(after.records_size(), 11);
  EXPECT_EQ(after.records(10).SerializeAsString(), stored);
}

TEST_F(ServerTest, ReadOnlyNotebookRefusesChangesWithReadOnlyInTheMessage)
{
  const uint32_t id = Open("readonly_notebook.xml");
  pb::NotebookResponse before;
  ASSERT_TRUE(GetNotebook(id, before).ok());
  EXPECT_EQ(before.records_size(), 10);

  pb::NotebookResponse saved;
  const grpc::Status save = Save(id, NewRecord("x"), saved);
  EXPECT_FALSE(save.ok());
  EXPECT_THAT(save.error_message(), HasSubstr("ReadOnly"));
  EXPECT_EQ(saved.records_size(), 0);
  const grpc::Status remove = Remove(*stub, id, {1});
  EXPECT_FALSE(remove.ok());
  EXPECT_THAT(remove.error_message(), HasSubstr("ReadOnly"));

  pb::NotebookResponse after;
  ASSERT_TRUE(GetNotebook(id, after).ok());
  EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
  // The refused changes must not create a side file either.
  EXPECT_FALSE(std::filesystem::exists(server.catalog_dir() / "readonly_notebook.xml.notebook"));
}

TEST_F(ServerTest, UnreadableSideFileIsReportedAndKept)
{
  const auto side = server.catalog_dir() / "no_video.xml.notebook";
  {
    // The inner scope closes the stream, so the truncated text is on disk before the server is
    // asked for this notebook.
    std::ofstream out(side);
    out << "<notebook><record id=";
  }
  const uint32_t id = Open("no_video.xml");
  pb::NotebookResponse notebook;
  const grpc::Status status = GetNotebook(id, notebook);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::DATA_LOSS);
  EXPECT_THAT(status.error_message(), HasSubstr("no_video.xml.notebook"));
  pb::NotebookResponse saved;
  // Saving has to fail as well, because writing a new notebook here would replace the text that
  // the check below expects to find unchanged.
  EXPECT_FALSE(Save(id, NewRecord("x"), saved).ok());
  std::ifstream in(side);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "<notebook><record id=");
}

// Records are taken until the notebook's reply would pass gRPC's default 4 MiB receive limit;
// the refused one stores nothing, and the notebook stays readable by a default client.
TEST_F(ServerTest, AnUpdateThatWouldMakeTheNotebookUnreadableIsRefused)
{
  const uint32_t id = Open("standard.xml");
  // Four such descriptions take 4 * 1048376 = 4193504 bytes, only 800 below the limit of 4194304.
  // The other fields of those records and the ten default records need more than that, so three
  // fit and the fourth is refused.
  const std::string mib(1024 * 1024 - 200, 'x');
  pb::NotebookResponse saved;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(Save(id, NewRecord(mib), saved).ok()) << i;
  pb::NotebookResponse before;
  ASSERT_TRUE(GetNotebook(id, before).ok());
  const grpc::Status refused = Save(id, NewRecord(mib), saved);
  EXPECT_EQ(refused.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(refused.error_message(), "Notebook would exceed 4194304 bytes");
  pb::NotebookResponse after;
  ASSERT_TRUE(GetNotebook(id, after).ok());
  EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
  EXPECT_LE(after.ByteSizeLong(), data_server::NotebookStore::kMaxReplyBytes);
  // A small record still fits, and so does shrinking a large one.
  EXPECT_TRUE(Save(id, NewRecord("small"), saved).ok());
  // `after` was read before the small record was saved, so its last entry is the third large one.
  // Its id is kept, which makes this save a replacement.
  pb::NotebookRecord shrunk = after.records(after.records_size() - 1);
  shrunk.set_description("short now");
  EXPECT_TRUE(Save(id, shrunk, saved).ok());
}

TEST_F(ServerTest, OneRecordCanBeAskedForById)
{
  const uint32_t id = Open("standard.xml");
  // Id 4 is in the default notebook and 99 is not. Asking for an unknown id succeeds with an empty
  // list, whereas changing or removing one gives NOT_FOUND.
  for (const uint32_t wanted : {4u, 99u}) {
    grpc::ClientContext ctx;
    pb::NotebookRequest req;
    req.mutable_handle()->set_id(id);
    req.set_id(wanted);
    pb::NotebookResponse reply;
    ASSERT_TRUE(stub->GetNotebook(&ctx, req, &reply).ok());
    ASSERT_EQ(reply.records_size(), wanted == 4u ? 1 : 0);
    if (wanted == 4u) {
      EXPECT_EQ(reply.records(0).id(), 4);
    }
  }
}

}  // namespace
}  // namespace data_server_test
