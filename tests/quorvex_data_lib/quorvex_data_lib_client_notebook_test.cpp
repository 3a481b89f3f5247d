// The notebook through the client: saved, read and removed, refused when read-only, read whole
// past gRPC's default receive limit, and read without a record that is not valid UTF-8.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/client_fixture.h"
#include "proto/quorvex_data_server.pb.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace client_test;
using namespace quorvex_data_lib;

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

}  // namespace
