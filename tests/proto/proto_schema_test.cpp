// The data-server schema as compiled: every message, field, enum value and method checked against
// the protocol's tables, plus the wire encodings the client relies on.

#include "proto/quorvex_data_server.grpc.pb.h"
#include "proto/quorvex_data_server.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace qds = quorvex_data_server;
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

const char* const kPackage = "quorvex_data_server";

// One expected field. The type and presence texts must have exactly the form that type_text and
// presence_text build, since they are compared as strings.
struct FieldRow
{
  const char* message;  // dotted name inside the package
  int number;
  const char* name;
  const char* type;      // "int32", "repeated DataInfo", "repeated int32, packed", ...
  const char* presence;  // implicit, optional, message, repeated
};

// Rows of one message stand in the order its fields are declared, as FieldsMatchTheTable compares
// them by position. The set of expected messages is also taken from here, so a message without
// fields could not be listed and would fail EveryMessageTypeIsInTheTable. DataInfo.PathCoord and
// PathCoordResponse.PathCoord are different types, which is why nested names are spelled out from
// the package down.
const FieldRow kFields[] = {
    {"DataPath", 1, "path_psp", "string", "implicit"},
    {"DataHandle", 1, "id", "uint32", "implicit"},
    {"ChannelInfo", 1, "rail", "int32", "implicit"},
    {"ChannelInfo", 2, "num", "int32", "implicit"},
    {"ChannelInfo", 3, "alpha", "int32", "implicit"},
    {"ChannelInfo", 4, "shift", "int32", "implicit"},
    {"ChannelInfo", 5, "name", "string", "implicit"},
    {"ChannelInfo", 6, "delay_min", "int32", "implicit"},
    {"ChannelInfo", 7, "delay_max", "int32", "implicit"},
    {"ChannelInfo", 8, "gamma", "int32", "implicit"},
    {"ChannelInfo", 9, "trend", "int32", "implicit"},
    {"ChannelInfo", 10, "type", "ChannelType", "implicit"},
    {"ChannelInfo", 11, "ampl_max", "int32", "implicit"},
    {"ChannelInfo", 12, "area_num", "int32", "implicit"},
    {"ChannelInfo", 13, "shift_group", "int32", "implicit"},
    {"ChannelInfo", 14, "pep_delay", "int32", "implicit"},
    {"ChannelInfo", 15, "const_delay", "int32", "implicit"},
    {"ChannelInfo", 16, "ku", "int32", "implicit"},
    {"DataRange", 1, "start_mm", "int32", "implicit"},
    {"DataRange", 2, "end_mm", "int32", "implicit"},
    {"DataRange", 3, "block_length", "int32", "implicit"},
    {"DataInfo", 1, "name", "string", "implicit"},
    {"DataInfo", 2, "channels", "repeated ChannelInfo", "repeated"},
    {"DataInfo", 3, "scheme_name", "string", "implicit"},
    {"DataInfo", 4, "data_range", "DataRange", "message"},
    {"DataInfo", 5, "orientation", "int32", "implicit"},
    {"DataInfo", 6, "left_rail_num", "int32", "implicit"},
    {"DataInfo", 7, "local_path", "string", "implicit"},
    {"DataInfo", 8, "direction_name", "string", "optional"},
    {"DataInfo", 9, "direction_code", "string", "optional"},
    {"DataInfo", 10, "way_name", "string", "optional"},
    {"DataInfo", 11, "way_code", "string", "optional"},
    {"DataInfo", 12, "start_coord", "DataInfo.PathCoord", "optional"},
    {"DataInfo", 13, "end_coord", "DataInfo.PathCoord", "optional"},
    {"DataInfo", 14, "start_time", "google.protobuf.Timestamp", "optional"},
    {"DataInfo", 15, "end_time", "google.protobuf.Timestamp", "optional"},
    {"DataInfo.PathCoord", 1, "km", "int32", "implicit"},
    {"DataInfo.PathCoord", 2, "mm", "int32", "implicit"},
    {"KnownDataList", 1, "items", "repeated DataInfo", "repeated"},
    {"DataRequest", 1, "handle", "DataHandle", "message"},
    {"DataRequest", 2, "start_mm", "int32", "implicit"},
    {"DataRequest", 3, "end_mm", "int32", "implicit"},
    {"DataRequest", 4, "get_ultrasound", "bool", "implicit"},
    {"DataRequest", 5, "get_multimagnetic", "bool", "implicit"},
    {"DataRequest", 6, "get_hws", "bool", "implicit"},
    {"DataResponse", 1, "start_mm", "int32", "implicit"},
    {"DataResponse", 2, "second_mark", "DataResponse.SecondMark", "optional"},
    {"DataResponse", 3, "ultrasound", "repeated DataResponse.Ultrasound", "repeated"},
    {"DataResponse", 4, "multimagnetic", "repeated DataResponse.Multimagnetic", "repeated"},
    {"DataResponse", 5, "hws", "repeated DataResponse.HWSValue", "repeated"},
    {"DataResponse.Ultrasound", 1, "rail", "int32", "implicit"},
    {"DataResponse.Ultrasound", 2, "ch_num", "int32", "implicit"},
    {"DataResponse.Ultrasound", 3, "strobes", "repeated DataResponse.Ultrasound.Strobe",
     "repeated"},
    {"DataResponse.Ultrasound", 4, "ground", "repeated DataResponse.Ultrasound.Ground", "repeated"},
    {"DataResponse.Ultrasound", 5, "acoustic", "repeated DataResponse.Ultrasound.Acoustic",
     "repeated"},
    {"DataResponse.Ultrasound.Strobe", 1, "offset", "sint32", "implicit"},
    {"DataResponse.Ultrasound.Strobe", 2, "samples",
     "repeated DataResponse.Ultrasound.Strobe.Sample", "repeated"},
    {"DataResponse.Ultrasound.Strobe.Sample", 1, "delay", "int32", "implicit"},
    {"DataResponse.Ultrasound.Strobe.Sample", 2, "ampl", "int32", "implicit"},
    {"DataResponse.Ultrasound.Ground", 1, "start", "int32", "implicit"},
    {"DataResponse.Ultrasound.Ground", 2, "end", "int32", "implicit"},
    {"DataResponse.Ultrasound.Ground", 3, "ampl", "int32", "implicit"},
    {"DataResponse.Ultrasound.Ground", 4, "delay", "int32", "implicit"},
    {"DataResponse.Ultrasound.Acoustic", 1, "start", "int32", "implicit"},
    {"DataResponse.Ultrasound.Acoustic", 2, "end", "int32", "implicit"},
    {"DataResponse.Multimagnetic", 1, "rail", "int32", "implicit"},
    {"DataResponse.Multimagnetic", 2, "ch_num", "int32", "implicit"},
    {"DataResponse.Multimagnetic", 3, "byte_per_sample", "int32", "implicit"},
    {"DataResponse.Multimagnetic", 4, "step_mm", "int32", "implicit"},
    {"DataResponse.Multimagnetic", 5, "data", "repeated int32, packed", "repeated"},
    {"DataResponse.SecondMark", 1, "sec", "int32", "implicit"},
    {"DataResponse.SecondMark", 2, "mks", "int32", "implicit"},
    {"DataResponse.HWSValue", 1, "rail", "int32", "implicit"},
    {"DataResponse.HWSValue", 2, "num", "int32", "implicit"},
    {"DataResponse.HWSValue", 3, "value", "int32", "implicit"},
    {"DataResponse.HWSValue", 4, "name", "string", "implicit"},
    {"PathCoordRequest", 1, "handle", "DataHandle", "message"},
    {"PathCoordRequest", 2, "system_coords_mm", "repeated int32, packed", "repeated"},
    {"PathCoordResponse", 1, "path_coords", "repeated PathCoordResponse.PathCoord", "repeated"},
    {"PathCoordResponse.PathCoord", 1, "system_coord", "int32", "implicit"},
    {"PathCoordResponse.PathCoord", 2, "km", "int32", "implicit"},
    {"PathCoordResponse.PathCoord", 3, "mm", "int32", "implicit"},
    {"NotebookRecord", 1, "id", "int32", "implicit"},
    {"NotebookRecord", 2, "included", "int32", "implicit"},
    {"NotebookRecord", 3, "mark_coord", "int32", "implicit"},
    {"NotebookRecord", 4, "km", "int32", "implicit"},
    {"NotebookRecord", 5, "mm", "int32", "implicit"},
    {"NotebookRecord", 6, "defect_code", "string", "implicit"},
    {"NotebookRecord", 7, "description", "string", "implicit"},
    {"NotebookRecord", 8, "action", "string", "implicit"},
    {"NotebookRecord", 9, "placement", "string", "implicit"},
    {"NotebookRecord", 10, "exam", "string", "implicit"},
    {"NotebookRecord", 11, "speed_limit", "int32", "implicit"},
    {"NotebookRecord", 12, "thread", "int32", "implicit"},
    {"NotebookRecord", 13, "ntb_type", "string", "implicit"},
    {"NotebookRecord", 14, "channel", "repeated string", "repeated"},
    {"NotebookRecord", 15, "lat", "double", "optional"},
    {"NotebookRecord", 16, "lon", "double", "optional"},
    {"NotebookRequest", 1, "handle", "DataHandle", "message"},
    {"NotebookRequest", 2, "id", "uint32", "optional"},
    {"NotebookResponse", 1, "records", "repeated NotebookRecord", "repeated"},
    {"UpdateNotebookRecordsRequest", 1, "handle", "DataHandle", "message"},
    {"UpdateNotebookRecordsRequest", 2, "records", "repeated NotebookRecord", "repeated"},
    {"RemoveNotebookRecordsRequest", 1, "handle", "DataHandle", "message"},
    {"RemoveNotebookRecordsRequest", 2, "ids", "repeated int32, packed", "repeated"},
    {"GpsPoint", 1, "offset", "int32", "implicit"},
    {"GpsPoint", 2, "lat", "double", "implicit"},
    {"GpsPoint", 3, "lon", "double", "implicit"},
    {"GpsDataRequest", 1, "handle", "DataHandle", "message"},
    {"GpsDataRequest", 2, "offset", "int32", "optional"},
    {"GpsDataResponse", 1, "points", "repeated GpsPoint", "repeated"},
    {"VideoChannelsDesc", 1, "channels", "repeated VideoChannelsDesc.Channel", "repeated"},
    {"VideoChannelsDesc.Channel", 1, "name", "string", "implicit"},
    {"VideoChannelsDesc.Channel", 2, "readable_name", "string", "implicit"},
    {"VideoFrameRequest", 1, "handle", "DataHandle", "message"},
    {"VideoFrameRequest", 2, "num", "uint32", "implicit"},
    {"VideoFrameRequest", 3, "from_mm", "int32", "implicit"},
    {"VideoFrameRequest", 4, "to_mm", "int32", "optional"},
    {"VideoFrameRequest", 5, "max_frames", "uint32", "optional"},
    {"VideoFrameResponse", 1, "mm", "int32", "implicit"},
    {"VideoFrameResponse", 2, "next_mm", "int32", "implicit"},
    {"VideoFrameResponse", 3, "data", "bytes", "implicit"},
};

// Holds only messages declared directly in the file, in file order; nested ones are covered
// through the field table.
const char* const kTopLevelMessages[] = {
    "DataPath",
    "DataHandle",
    "ChannelInfo",
    "DataRange",
    "DataInfo",
    "KnownDataList",
    "DataRequest",
    "DataResponse",
    "PathCoordRequest",
    "PathCoordResponse",
    "NotebookRecord",
    "NotebookRequest",
    "NotebookResponse",
    "UpdateNotebookRecordsRequest",
    "RemoveNotebookRecordsRequest",
    "GpsPoint",
    "GpsDataRequest",
    "GpsDataResponse",
    "VideoChannelsDesc",
    "VideoFrameRequest",
    "VideoFrameResponse",
};

// One expected service method. There is no flag for client streaming because the test requires it
// to be off for each method.
struct MethodRow
{
  const char* name;
  // Full names with the package, unlike the field table, since they are compared with full_name as
  // it is and Empty comes from another package.
  const char* request;
  const char* reply;
  bool server_streaming;
};

// Matched by position with the methods of the service, so the order must follow the declaration.
// Only GetVideoFrames answers with a stream; the others return one message.
const MethodRow kMethods[] = {
    {"OpenData", "quorvex_data_server.DataPath", "quorvex_data_server.DataHandle", false},
    {"CloseData", "quorvex_data_server.DataHandle", "google.protobuf.Empty", false},
    {"GetDataInfo", "quorvex_data_server.DataHandle", "quorvex_data_server.DataInfo", false},
    {"GetDataRange", "quorvex_data_server.DataHandle", "quorvex_data_server.DataRange", false},
    {"GetData", "quorvex_data_server.DataRequest", "quorvex_data_server.DataResponse", false},
    {"GetPathCoord", "quorvex_data_server.PathCoordRequest",
     "quorvex_data_server.PathCoordResponse", false},
    {"GetKnownData", "google.protobuf.Empty", "quorvex_data_server.KnownDataList", false},
    {"GetNotebook", "quorvex_data_server.NotebookRequest", "quorvex_data_server.NotebookResponse",
     false},
    {"UpdateNotebookRecords", "quorvex_data_server.UpdateNotebookRecordsRequest",
     "quorvex_data_server.NotebookResponse", false},
    {"RemoveNotebookRecords", "quorvex_data_server.RemoveNotebookRecordsRequest",
     "google.protobuf.Empty", false},
    {"GetGpsData", "quorvex_data_server.GpsDataRequest", "quorvex_data_server.GpsDataResponse",
     false},
    {"GetVideoChannelsDesc", "quorvex_data_server.DataHandle",
     "quorvex_data_server.VideoChannelsDesc", false},
    {"GetVideoFrames", "quorvex_data_server.VideoFrameRequest",
     "quorvex_data_server.VideoFrameResponse", true},
};

// Gets the file's descriptor through one of its messages. The descriptor belongs to the protobuf
// library and must not be deleted.
const FileDescriptor* schema()
{
  return qds::DataPath::descriptor()->file();
}

// The message's name relative to the package, dotted for nested ones.
std::string relative_name(const std::string& full_name)
{
  const std::string prefix = std::string(kPackage) + ".";
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // test. quorvex_data_server.DataInfo.PathCoord becomes DataInfo.PathCoord, while
  // google.protobuf.Timestamp keeps its full name.
  return full_name.rfind(prefix, 0) == 0 ? full_name.substr(prefix.size()) : full_name;
}

// Builds the type text used in the field table. For DataInfo.channels the result is "repeated
// ChannelInfo"; for RemoveNotebookRecordsRequest.ids it is "repeated int32, packed".
std::string type_text(const FieldDescriptor* f)
{
  std::string base;
  // type_name gives only the kind, message or enum, for these two, so the declared name is looked
  // up instead.
  if (f->type() == FieldDescriptor::TYPE_MESSAGE)
    base = relative_name(f->message_type()->full_name());
  else if (f->type() == FieldDescriptor::TYPE_ENUM)
    base = relative_name(f->enum_type()->full_name());
  else
    base = f->type_name();
  if (!f->is_repeated())
    return base;
  // proto3 packs repeated numbers by default, so the suffix appears without an option in the
  // schema; strings and messages cannot be packed and go without it.
  return "repeated " + base + (f->is_packed() ? ", packed" : "");
}

std::string presence_text(const FieldDescriptor* f)
{
  if (f->is_repeated())
    return "repeated";
  if (f->has_optional_keyword())
    return "optional";
  if (f->type() == FieldDescriptor::TYPE_MESSAGE)
    return "message";
  return "implicit";
}

// Adds the message and then, by recursion, the messages nested in it at any depth, down to
// DataResponse.Ultrasound.Strobe.Sample.
void collect_messages(const Descriptor* d, std::set<std::string>& out)
{
  out.insert(relative_name(d->full_name()));
  for (int i = 0; i < d->nested_type_count(); ++i)
    collect_messages(d->nested_type(i), out);
}

TEST(ProtoSchema, FileHasPackageImportsAndNoOptions)
{
  const FileDescriptor* file = schema();
  EXPECT_EQ(file->name(), "quorvex_data_server.proto");
  EXPECT_EQ(file->package(), kPackage);
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
  std::set<std::string> imports;
  for (int i = 0; i < file->dependency_count(); ++i)
    imports.insert(file->dependency(i)->name());
  EXPECT_EQ(imports, (std::set<std::string>{"google/protobuf/empty.proto",
                                            "google/protobuf/timestamp.proto"}));
  // SPEED is also the value reported when nothing is set. The zero size below adds that the schema
  // sets no file option at all.
  EXPECT_EQ(file->options().optimize_for(), google::protobuf::FileOptions::SPEED);
  EXPECT_EQ(file->options().ByteSizeLong(), 0u);
}

TEST(ProtoSchema, TopLevelMessagesInOrder)
{
  const FileDescriptor* file = schema();
  std::vector<std::string> actual;
  for (int i = 0; i < file->message_type_count(); ++i)
    actual.push_back(file->message_type(i)->name());
  EXPECT_EQ(actual,
            std::vector<std::string>(std::begin(kTopLevelMessages), std::end(kTopLevelMessages)));
}

TEST(ProtoSchema, EveryMessageTypeIsInTheTable)
{
  std::set<std::string> actual;
  const FileDescriptor* file = schema();
  for (int i = 0; i < file->message_type_count(); ++i)
    collect_messages(file->message_type(i), actual);
  std::set<std::string> expected;
  for (const auto& row : kFields)
    expected.insert(row.message);
  // These are 21 top-level messages and 11 nested ones. The separate count gives a short failure
  // before the comparison of the sets prints both.
  EXPECT_EQ(actual.size(), 32u);
  EXPECT_EQ(actual, expected);
}

TEST(ProtoSchema, FieldsMatchTheTable)
{
  // Groups the rows by message. The map sorts the messages by name, but within a message push_back
  // keeps the table's order, on which the comparison by position depends. The pointers stay valid
  // because the table is static.
  std::map<std::string, std::vector<const FieldRow*>> by_message;
  for (const auto& row : kFields)
    by_message[row.message].push_back(&row);

  for (const auto& [message, rows] : by_message) {
    SCOPED_TRACE(message);
    const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(
        std::string(kPackage) + "." + message);
    // A failed assertion here ends the whole test, so the messages after this one are not checked
    // in that run.
    ASSERT_NE(d, nullptr);
    // Equal counts do two jobs: they catch a field that the table does not know, and they keep the
    // index in the loop below inside the message.
    ASSERT_EQ(d->field_count(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const FieldRow& row = *rows[i];
      SCOPED_TRACE(row.name);
      // Declared in the table's order.
      const FieldDescriptor* f = d->field(static_cast<int>(i));
      EXPECT_EQ(f->name(), row.name);
      EXPECT_EQ(f->number(), row.number);
      EXPECT_EQ(type_text(f), row.type);
      EXPECT_EQ(presence_text(f), row.presence);
    }
  }
}

TEST(ProtoSchema, ChannelTypeValues)
{
  const auto* e = qds::ChannelType_descriptor();
  // The numbers are what travels on the wire, so they are checked along with the names. proto3
  // requires the first value to be 0, which is also what an absent field reads as.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "UNKNOWN"}, {1, "AMPL_DELAY"}, {2, "GROUND"}, {3, "MAGNETIC"}, {4, "MULTIMAGNETIC"}};
  ASSERT_EQ(e->value_count(), static_cast<int>(expected.size()));
  for (int i = 0; i < e->value_count(); ++i) {
    EXPECT_EQ(e->value(i)->number(), expected[i].first);
    EXPECT_EQ(e->value(i)->name(), expected[i].second);
  }
}

TEST(ProtoSchema, ServiceMethodsInOrder)
{
  const FileDescriptor* file = schema();
  ASSERT_EQ(file->service_count(), 1);
  const auto* service = file->service(0);
  EXPECT_EQ(service->full_name(), "quorvex_data_server.QuorvexDataServer");
  ASSERT_EQ(service->method_count(), static_cast<int>(std::size(kMethods)));
  for (int i = 0; i < service->method_count(); ++i) {
    const auto* m = service->method(i);
    const MethodRow& row = kMethods[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m->name(), row.name);
    EXPECT_EQ(m->input_type()->full_name(), row.request);
    EXPECT_EQ(m->output_type()->full_name(), row.reply);
    EXPECT_FALSE(m->client_streaming());
    EXPECT_EQ(m->server_streaming(), row.server_streaming);
    // gRPC addresses a call by this path, for example
    // /quorvex_data_server.QuorvexDataServer/OpenData, so renaming the package, the service or a
    // method breaks clients built with the old name.
    EXPECT_EQ("/" + service->full_name() + "/" + m->name(),
              std::string("/quorvex_data_server.QuorvexDataServer/") + row.name);
  }
}

// --- wire encodings ---

TEST(ProtoWire, StrobeOffsetMinusOneIsOneZigzagByte)
{
  // The offset is declared sint32, whose zigzag mapping sends 0, -1, 1, -2 to 0, 1, 2, 3, so small
  // negative numbers stay short. As int32 the same value would take ten bytes.
  qds::DataResponse_Ultrasound_Strobe strobe;
  strobe.set_offset(-1);
  const std::string bytes = strobe.SerializeAsString();
  // 0x08 is the tag: field number 1 shifted left by three bits, plus wire type 0 for a varint.
  EXPECT_EQ(bytes, std::string("\x08\x01", 2));  // field 1 varint, zigzag(-1) = 1
  qds::DataResponse_Ultrasound_Strobe back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.offset(), -1);
}

// A negative int32 is extended to 64 bits before encoding, and at seven bits per byte 64 bits need
// ten bytes. The tag of field 12 is 12 * 8 + 0 = 96, which fits one byte.
TEST(ProtoWire, Int32MinusOneTakesTenBytes)
{
  qds::NotebookRecord record;
  record.set_thread(-1);
  const std::string bytes = record.SerializeAsString();
  EXPECT_EQ(bytes.size(), 11u);  // one tag byte and ten varint bytes
  qds::NotebookRecord back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.thread(), -1);
}

// Shows the difference between the two kinds of presence. from_mm is implicit, so setting it to 0
// writes nothing; to_mm is optional, so an explicit 0 is written as the two bytes 0x20 0x00 and
// survives the round trip. A reader can thus tell a to_mm of 0 from one that was not sent.
TEST(ProtoWire, ImplicitZeroIsAbsentOptionalZeroIsPresent)
{
  qds::VideoFrameRequest with_zero;
  with_zero.set_from_mm(0);
  with_zero.set_to_mm(0);
  qds::VideoFrameRequest without;
  without.set_from_mm(0);
  EXPECT_EQ(without.SerializeAsString(), "");
  EXPECT_NE(with_zero.SerializeAsString(), without.SerializeAsString());
  qds::VideoFrameRequest back;
  ASSERT_TRUE(back.ParseFromString(with_zero.SerializeAsString()));
  EXPECT_TRUE(back.has_to_mm());
  EXPECT_EQ(back.to_mm(), 0);

  qds::DataInfo empty_set;
  empty_set.set_direction_name("");
  // Parsing clears the message first, so the to_mm left in back by the earlier parse is gone.
  // Input of no bytes is a valid message with nothing set.
  ASSERT_TRUE(back.ParseFromString(without.SerializeAsString()));
  EXPECT_FALSE(back.has_to_mm());
  qds::DataInfo info_back;
  ASSERT_TRUE(info_back.ParseFromString(empty_set.SerializeAsString()));
  EXPECT_TRUE(info_back.has_direction_name());
  EXPECT_NE(empty_set.SerializeAsString(), qds::DataInfo().SerializeAsString());
}

TEST(ProtoWire, LatLonZeroArePresentOnTheWire)
{
  // Both fields are optional, so a position at 0, 0 can be told from a record that has no
  // position. With implicit presence neither would be written.
  qds::NotebookRecord record;
  record.set_lat(0.0);
  record.set_lon(0.0);
  // Two fixed64 fields: tag 15 (0x79), tag 16 (0x81 0x01), eight bytes each.
  EXPECT_EQ(record.ByteSizeLong(), 1u + 8u + 2u + 8u);
  qds::NotebookRecord back;
  ASSERT_TRUE(back.ParseFromString(record.SerializeAsString()));
  EXPECT_TRUE(back.has_lat());
  EXPECT_TRUE(back.has_lon());
}

// A packed field puts its numbers in one length-delimited block, while an unpacked one repeats the
// tag for each number. proto3 parsers accept both for a packable field.
TEST(ProtoWire, PackedIdsAndTheUnpackedFormBothParse)
{
  qds::RemoveNotebookRecordsRequest request;
  request.add_ids(7);
  EXPECT_EQ(request.SerializeAsString(), std::string("\x12\x01\x07", 3));  // field 2, length 1, 7
  qds::RemoveNotebookRecordsRequest back;
  // 0x10 is the same field 2 with wire type 0, once before 7 and once before 9; the order is kept.
  ASSERT_TRUE(back.ParseFromString(std::string("\x10\x07\x10\x09", 4)));  // unpacked: two varints
  ASSERT_EQ(back.ids_size(), 2);
  EXPECT_EQ(back.ids(0), 7);
  EXPECT_EQ(back.ids(1), 9);
}

TEST(ProtoWire, UnknownChannelTypeKeepsItsNumber)
{
  // Enums in proto3 are open: 5 lies past MULTIMAGNETIC = 4, yet parsing succeeds and the number
  // is kept.
  qds::ChannelInfo ch;
  ASSERT_TRUE(ch.ParseFromString(std::string("\x50\x05", 2)));  // field 10 varint 5
  EXPECT_EQ(static_cast<int>(ch.type()), 5);
}

// proto3 checks string fields for valid UTF-8 while parsing. Here field 1 has two bytes: 0xC3
// opens a two-byte character, but 0x28 is not a continuation byte, which would lie between 0x80
// and 0xBF. The parse fails for the whole message, not just for the field.
TEST(ProtoWire, InvalidUtf8StringDoesNotParse)
{
  qds::DataPath path;
  EXPECT_FALSE(path.ParseFromString(std::string("\x0a\x02\xc3\x28", 4)));
}

}  // namespace
