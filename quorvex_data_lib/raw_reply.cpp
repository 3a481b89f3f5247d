/*
 * Fetches a unary gRPC reply as raw bytes and works on the protobuf wire format directly, with
 * descriptors supplying the field names and types. The call joins the reply's slices into one
 * string. The entry reader, the varint reader, the text check and the text repair all run on one
 * walker over top-level fields, which hands out views into the caller's bytes, so those bytes must
 * outlive the views. Nested messages are reached by walking a field's value again with its own
 * descriptor, and a depth counter bounds that recursion. No state is kept between calls.
 */
#include "quorvex_data_lib/raw_reply.h"

#include "proto/quorvex_data_server.grpc.pb.h"
#include "quorvex_data_lib/utf8.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>

#include <climits>
#include <map>
#include <vector>

namespace quorvex_data_lib {

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

// Reads in place without copying. The size is narrowed to int, so callers must pass at most
// INT32_MAX bytes; walk checks this first.
CodedInputStream input_of(std::string_view bytes)
{
  return CodedInputStream(reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int>(bytes.size()));
}

// Walks the top-level fields of `bytes`: `field` gets the number, the wire type, the field's value
// (a length-delimited field's bytes without their length, any other field's bytes after its tag)
// and the whole field as it stands in `bytes`, tag included; it returns false to stop. False when
// the bytes are not well formed.
bool walk(std::string_view bytes,
          const std::function<bool(int number, int type, std::string_view value,
                                   std::string_view whole)>& field)
{
  if (bytes.size() > static_cast<size_t>(INT32_MAX))
    return false;
  CodedInputStream input = input_of(bytes);
  input.SetTotalBytesLimit(INT32_MAX);
  while (true) {
    const int start = input.CurrentPosition();
    const uint32_t tag = input.ReadTag();
    // ReadTag gives 0 at the end of the input. A 0 with bytes still left over is malformed, while
    // an empty message ends here at once and counts as well formed.
    if (tag == 0)
      return input.CurrentPosition() == static_cast<int>(bytes.size());
    const int type = WireFormatLite::GetTagWireType(tag);
    int at = input.CurrentPosition();
    if (type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      uint32_t length = 0;
      if (!input.ReadVarint32(&length))
        return false;
      at = input.CurrentPosition();
      // The length is compared with what is left before it is narrowed to int: the remainder is at
      // most INT32_MAX, so the cast cannot turn negative.
      if (length > bytes.size() - static_cast<size_t>(at) || !input.Skip(static_cast<int>(length)))
        return false;
    } else if (!WireFormatLite::SkipField(&input, tag)) {
      return false;
    }
    const auto piece = [&](int from) {
      return bytes.substr(static_cast<size_t>(from),
                          static_cast<size_t>(input.CurrentPosition() - from));
    };
    // A stop asked for by the callback also returns true, with the rest unchecked. A callback that
    // stops because of a failure must record it itself.
    if (!field(WireFormatLite::GetTagFieldNumber(tag), type, piece(at), piece(start)))
      return true;
  }
}

// Searches depth first in wire order and builds the path on the way back up: a bad "name" inside
// "channels" comes out as "channels.name", without positions. The walk's result is ignored, so an
// empty string means only that no bad text was met, not that the bytes are well formed.
std::string invalid_text_field(std::string_view message, const google::protobuf::Descriptor& type,
                               int depth)
{
  std::string found;
  // Bounds the recursion on deeply nested input; anything deeper is reported as having no bad
  // text.
  if (depth > 32)
    return found;
  walk(message, [&](int number, int wire, std::string_view value, std::string_view) {
    if (wire != WireFormatLite::WIRETYPE_LENGTH_DELIMITED)
      return true;
    const google::protobuf::FieldDescriptor* field = type.FindFieldByNumber(number);
    // A number the descriptor does not know has no type to check against, so it is passed over.
    if (!field)
      return true;
    if (field->type() == google::protobuf::FieldDescriptor::TYPE_STRING && !is_valid_utf8(value)) {
      found = field->name();
      return false;
    }
    if (field->type() == google::protobuf::FieldDescriptor::TYPE_MESSAGE) {
      const std::string inner = invalid_text_field(value, *field->message_type(), depth + 1);
      if (!inner.empty()) {
        found = field->name() + "." + inner;
        return false;
      }
    }
    return true;
  });
  return found;
}

// Base 128, low seven bits first, with the high bit set on every byte but the last: 300 becomes
// 0xAC 0x02, and 0 is a single zero byte.
void put_varint(std::string& out, uint64_t value)
{
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void put_length_delimited(std::string& out, uint32_t tag, std::string_view value)
{
  put_varint(out, tag);
  put_varint(out, value.size());
  out.append(value);
}

// Appends `message` to `out` field by field, its invalid texts made valid; false when the bytes
// are not well formed.
bool copy_with_valid_texts(std::string_view message, const google::protobuf::Descriptor& type,
                           const std::string& prefix, std::vector<std::string>& replaced,
                           std::string& out, int depth)
{
  std::map<int, int> occurrences;  // positions within repeated fields, counted from 1
  bool copied = true;
  const bool well_formed = walk(message, [&](int number, int wire, std::string_view value,
                                             std::string_view whole) {
    if (wire != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      // Only length-delimited fields can hold text or messages; the others are copied unchanged,
      // tag included.
      out.append(whole);
      return true;
    }
    // Counted before any test, so that valid entries advance the position too: if only the second
    // of three channels has a bad name, the path is "channels[2].name".
    const int position = ++occurrences[number];
    const google::protobuf::FieldDescriptor* field = type.FindFieldByNumber(number);
    // Unknown fields are kept as they came, and so is everything below the depth limit, which
    // matches the limit in invalid_text_field.
    if (!field || depth > 32) {
      out.append(whole);
      return true;
    }
    std::string name = prefix + field->name();
    if (field->is_repeated())
      name += "[" + std::to_string(position) + "]";
    const uint32_t tag = WireFormatLite::MakeTag(number, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
    if (field->type() == google::protobuf::FieldDescriptor::TYPE_STRING && !is_valid_utf8(value)) {
      replaced.push_back(name);
      put_length_delimited(out, tag, make_valid_utf8(value));
    } else if (field->type() == google::protobuf::FieldDescriptor::TYPE_MESSAGE &&
               !invalid_text_field(value, *field->message_type(), depth + 1).empty()) {
      // A nested message is rebuilt only when a bad text was found in it; otherwise it is copied
      // byte for byte. It goes into a string of its own first, because its length precedes it and
      // may change with the repair.
      std::string inner;
      copied = copy_with_valid_texts(value, *field->message_type(), name + ".", replaced, inner,
                                     depth + 1);
      put_length_delimited(out, tag, inner);
    } else {
      out.append(whole);
    }
    return copied;
  });
  // Both are needed: walk returns true when the callback stops it, so a failure in a nested
  // message shows only in copied.
  return well_formed && copied;
}

}  // namespace

std::string server_method(const char* name)
{
  return std::string("/") + quorvex_data_server::QuorvexDataServer::service_full_name() + "/" +
         name;
}

grpc::Status raw_unary_call(const std::shared_ptr<grpc::Channel>& channel,
                            const std::string& method, grpc::ClientContext& context,
                            const google::protobuf::MessageLite& request, std::string& reply)
{
  // Cleared before anything can fail, so a failed call leaves no bytes of an earlier reply behind.
  reply.clear();
  std::string request_bytes;
  if (!request.SerializeToString(&request_bytes))
    return grpc::Status(grpc::StatusCode::INTERNAL, "the request cannot be serialised");
  grpc::Slice slice(request_bytes);
  const grpc::ByteBuffer request_buffer(&slice, 1);
  grpc::GenericStub stub(channel);
  grpc::CompletionQueue queue;
  grpc::ByteBuffer reply_buffer;
  grpc::Status status;
  {
    // The inner scope destroys the call before its queue is shut down.
    const auto call = stub.PrepareUnaryCall(&context, method, request_buffer, &queue);
    call->StartCall();
    // The address of status serves only as a non-null tag; this is the queue's one operation, so
    // the tag need not be compared. The buffer and the status are filled in by the time Next
    // returns.
    call->Finish(&reply_buffer, &status, &status);
    void* tag = nullptr;
    bool ok = false;
    queue.Next(&tag, &ok);
  }
  queue.Shutdown();
  void* tag = nullptr;
  bool ok = false;
  // A completion queue must be shut down and drained until Next returns false before it is
  // destroyed.
  while (queue.Next(&tag, &ok)) {
  }
  if (!status.ok())
    return status;
  return reply_bytes(reply_buffer, reply);
}

grpc::Status reply_bytes(const grpc::ByteBuffer& buffer, std::string& bytes)
{
  bytes.clear();
  std::vector<grpc::Slice> slices;
  if (!buffer.Dump(&slices).ok())
    return grpc::Status(grpc::StatusCode::INTERNAL, "the reply cannot be read");
  bytes.reserve(buffer.Length());
  // A reply may arrive in several slices; they are joined in order, since the walker needs one
  // contiguous range.
  for (const grpc::Slice& part : slices)
    bytes.append(reinterpret_cast<const char*>(part.begin()), part.size());
  return grpc::Status::OK;
}

bool for_each_entry(std::string_view message, int number,
                    const std::function<bool(std::string_view entry)>& entry)
{
  return walk(message, [&](int field, int wire, std::string_view value, std::string_view) {
    // An occurrence with the right number but another wire type is skipped, not treated as an
    // error.
    if (field != number || wire != WireFormatLite::WIRETYPE_LENGTH_DELIMITED)
      return true;
    return entry(value);
  });
}

std::string invalid_text_field(std::string_view message, const google::protobuf::Descriptor& type)
{
  return invalid_text_field(message, type, 0);
}

std::optional<uint64_t> varint_field(std::string_view message, int number)
{
  std::optional<uint64_t> found;
  walk(message, [&](int field, int wire, std::string_view bytes, std::string_view) {
    if (field != number || wire != WireFormatLite::WIRETYPE_VARINT)
      return true;
    // The value excludes the tag, so the varint starts at its first byte: 0xAC 0x02 reads as 300.
    CodedInputStream input = input_of(bytes);
    uint64_t value = 0;
    if (input.ReadVarint64(&value))
      found = value;
    // Stops at the first match, so a later occurrence does not replace it.
    return false;
  });
  return found;
}

std::optional<std::string> with_valid_texts(std::string_view message,
                                            const google::protobuf::Descriptor& type,
                                            std::vector<std::string>& replaced)
{
  std::string out;
  out.reserve(message.size());
  // Paths are gathered apart and appended only on success, which leaves the caller's list
  // untouched on failure and keeps what it already held.
  std::vector<std::string> found;
  if (!copy_with_valid_texts(message, type, std::string(), found, out, 0))
    return std::nullopt;
  replaced.insert(replaced.end(), found.begin(), found.end());
  return out;
}

std::string unreadable_reason(std::string_view entry, const google::protobuf::Descriptor& type)
{
  // Meant for an entry that has already failed to parse: when no bad text is found, the answer is
  // malformed bytes by elimination, without a check of its own.
  const std::string field = invalid_text_field(entry, type);
  if (!field.empty())
    return field + " is not valid UTF-8";
  return "it is not a well-formed message";
}

}  // namespace quorvex_data_lib
