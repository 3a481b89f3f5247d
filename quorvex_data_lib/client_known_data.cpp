// The list of recordings a server knows (QuorvexData::get_known_data, both forms, and
// start_known_data, which does not wait): asked of a server by its address, without a recording or
// a client.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/async_request.h"
#include "quorvex_data_lib/blocking_calls.h"
#include "quorvex_data_lib/call_status.h"
#include "quorvex_data_lib/parse_data.h"
#include "quorvex_data_lib/raw_reply.h"
#include "quorvex_data_lib/shown_text.h"
#include "quorvex_data_lib/stub_factory.h"

#include <google/protobuf/empty.pb.h>
#include <grpcpp/client_context.h>

#include <exception>
#include <memory>
#include <optional>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex_data_lib {

namespace qds = quorvex_data_server;

namespace {

// Asks the server at host:port for the recordings it knows, within `deadline`, and takes the
// reply as bytes; throws when no channel can be made (a port outside 1..65535 as well).
grpc::Status request_known_data(const std::string& host, int port,
                                std::chrono::milliseconds deadline, std::string& reply)
{
  note_blocking_call("GetKnownData");
  StubFactory factory(host, port);
  if (!factory.channel())
    throw std::runtime_error("Failed to create stub");
  grpc::ClientContext context;
  set_deadline(context, deadline);
  return raw_unary_call(factory.channel(), server_method("GetKnownData"), context,
                        google::protobuf::Empty(), reply);
}

// Hands each entry of a known-data reply to `entry` as a message, or, when it does not parse (a
// text that is not valid UTF-8), its description "recording <n>: <why>" to `unreadable`. Throws
// when the reply is not a well-formed message.
void read_known_data(const std::string& bytes,
                     const std::function<void(const qds::DataInfo&)>& entry,
                     const std::function<void(const std::string&)>& unreadable)
{
  qds::DataInfo msg;
  int position = 0;
  const bool well_formed =
      for_each_entry(bytes, qds::KnownDataList::kItemsFieldNumber, [&](std::string_view item) {
        ++position;
        if (msg.ParseFromArray(item.data(), static_cast<int>(item.size())))
          entry(msg);
        else
          unreadable("recording " + std::to_string(position) + ": " +
                     unreadable_reason(item, *qds::DataInfo::descriptor()));
        return true;
      });
  if (!well_formed)
    throw std::runtime_error("Failed to get known data: the reply is not a well-formed message");
}

}  // namespace

void QuorvexData::get_known_data(const std::string& host, int port, std::vector<DataInfo>& result,
                                 std::chrono::milliseconds deadline)
{
  std::string bytes;
  const grpc::Status status = request_known_data(host, port, deadline, bytes);
  if (!status.ok()) {
    // A line of its own, named as every failure of the client is.
    std::cerr << "Failed to get known data: " << status2stream(status) << '\n';
    return;
  }
  read_known_data(
      bytes,
      [&](const qds::DataInfo& item) {
        DataInfo info;
        fetch_data_info(item, info);
        make_shown(info, nullptr);
        result.push_back(std::move(info));
      },
      [](const std::string& why) { throw std::runtime_error(why); });
}

namespace {

// The listing from a finished call's status and reply, as the forms that show the outcome give it.
QuorvexData::KnownDataStatus read_listing(const grpc::Status& status, const std::string& bytes,
                                          std::vector<DataInfo>& result)
{
  QuorvexData::KnownDataStatus out;
  const auto skip = [&](const std::string& why) {
    if (out.skipped++ == 0)
      out.skip_error = why;
  };
  try {
    if (!status.ok()) {
      out.error = "Failed to get known data: " + status2stream(status);
      return out;
    }
    read_known_data(
        bytes,
        [&](const qds::DataInfo& item) {
          DataInfo info;
          try {
            fetch_data_info(item, info);
            make_shown(info, nullptr);
          } catch (const std::exception& e) {
            skip(e.what());
            return;
          }
          result.push_back(std::move(info));
        },
        skip);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace

QuorvexData::KnownDataStatus QuorvexData::get_known_data(const std::string& host, int port,
                                                         std::vector<DataInfo>& result,
                                                         std::nothrow_t,
                                                         std::chrono::milliseconds deadline)
{
  std::string bytes;
  grpc::Status status;
  try {
    status = request_known_data(host, port, deadline, bytes);
  } catch (const std::exception& e) {
    KnownDataStatus out;
    out.error = e.what();
    return out;
  }
  return read_listing(status, bytes, result);
}

std::unique_ptr<PendingCall> QuorvexData::start_known_data(const std::string& host, int port,
                                                           std::function<void()> on_done,
                                                           std::chrono::milliseconds deadline)
{
  StubFactory factory(host, port);
  if (!factory.channel())
    throw std::runtime_error("Failed to create stub");
  // The listing names no recording: the request is the empty message, never sent again on
  // another handle.
  AsyncRequest::Request request{server_method("GetKnownData"),
                                [](const qds::DataHandle&) { return std::string(); }, deadline,
                                std::nullopt, std::chrono::milliseconds(0)};
  return std::make_unique<AsyncRequest>(factory.channel(), qds::DataHandle(), std::move(request),
                                        std::move(on_done));
}

QuorvexData::KnownDataStatus QuorvexData::finish_known_data(PendingCall& pending,
                                                            std::vector<DataInfo>& result)
{
  const AsyncRequest::Result answer = dynamic_cast<const AsyncRequest&>(pending).take();
  return read_listing(answer.status, answer.reply, result);
}

}  // namespace quorvex_data_lib
