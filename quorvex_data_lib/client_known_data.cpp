// The list of recordings a server knows (QuorvexData::get_known_data, both forms): asked of a
// server by its address, without a recording or a client.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/blocking_calls.h"
#include "quorvex_data_lib/call_status.h"
#include "quorvex_data_lib/parse_data.h"
#include "quorvex_data_lib/raw_reply.h"
#include "quorvex_data_lib/shown_text.h"
#include "quorvex_data_lib/stub_factory.h"

#include <google/protobuf/empty.pb.h>
#include <grpcpp/client_context.h>

#include <exception>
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

QuorvexData::KnownDataStatus QuorvexData::get_known_data(const std::string& host, int port,
                                                         std::vector<DataInfo>& result,
                                                         std::nothrow_t,
                                                         std::chrono::milliseconds deadline)
{
  KnownDataStatus out;
  const auto skip = [&](const std::string& why) {
    if (out.skipped++ == 0)
      out.skip_error = why;
  };
  try {
    std::string bytes;
    const grpc::Status status = request_known_data(host, port, deadline, bytes);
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

}  // namespace quorvex_data_lib
