#pragma once

// Replies taken as bytes and read entry by entry. The generated parser refuses a whole message when
// one of its proto3 strings is not valid UTF-8, so one bad text in one record would cost the whole
// notebook or the whole list of known recordings. Reading the repeated entries one at a time
// keeps the others and names the one left out; a single message (the recording's description)
// is read with its bad texts made valid and named. The protocol itself is unchanged.

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex_data_lib {

// The full name of a method of the data server ("/quorvex_data_server.QuorvexDataServer/" name).
std::string server_method(const char* name);

// Sends `request` as the unary method `method` on `channel` and puts the reply's bytes into `reply`
// unparsed (emptied first). Blocks up to the context's deadline.
grpc::Status raw_unary_call(const std::shared_ptr<grpc::Channel>& channel,
                            const std::string& method, grpc::ClientContext& context,
                            const google::protobuf::MessageLite& request, std::string& reply);

// Puts the bytes of a reply's buffer into `bytes` (emptied first); INTERNAL "the reply cannot be
// read" when the buffer cannot be read.
grpc::Status reply_bytes(const grpc::ByteBuffer& buffer, std::string& bytes);

// Calls `entry` with the bytes of each length-delimited occurrence of field `number` at the top
// level of `message`, in order, until it returns false. Returns false when the bytes are not a
// well-formed message (the entries before the fault have been handed out).
bool for_each_entry(std::string_view message, int number,
                    const std::function<bool(std::string_view entry)>& entry);

// The path ("channels.name") of the first string field of `message` (the bytes of a message of
// `type`, nested messages included) that is not valid UTF-8; empty when there is none.
std::string invalid_text_field(std::string_view message, const google::protobuf::Descriptor& type);

// The first value of the varint field `number` at the top level of `message`; none when there is
// none or the bytes are not well formed.
std::optional<uint64_t> varint_field(std::string_view message, int number);

// `message` (the bytes of a message of `type`) with every string field that is not valid UTF-8,
// in nested messages too, made valid (make_valid_utf8): a message the generated parser then reads.
// `replaced` receives the path of each such field ("channels[3].name"; repeated fields counted
// from 1). None when the bytes are not a well-formed message (nothing is added to `replaced`).
std::optional<std::string> with_valid_texts(std::string_view message,
                                            const google::protobuf::Descriptor& type,
                                            std::vector<std::string>& replaced);

// Why the bytes of one entry cannot be read as a message of `type`: "<field> is not valid UTF-8",
// or "it is not a well-formed message".
std::string unreadable_reason(std::string_view entry, const google::protobuf::Descriptor& type);

}  // namespace quorvex_data_lib
