#pragma once

// What the client's calls share about a call's deadline, its answer and the text of its failure.

#include <chrono>
#include <stdexcept>
#include <string>

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

namespace quorvex_data_lib {

inline void set_deadline(grpc::ClientContext& context, std::chrono::milliseconds timeout)
{
  context.set_deadline(std::chrono::system_clock::now() + timeout);
}

// The server's answer when it no longer knows the recording's handle (it restarted, or dropped
// the recording): the passport is opened again and the request repeated once.
inline bool is_stale_handle(const grpc::Status& status)
{
  return status.error_code() == grpc::StatusCode::NOT_FOUND &&
         status.error_message().find("No data with id") != std::string::npos;
}

// The status of a call given up through its CallCancel, or dropped, before it was sent.
inline grpc::Status cancelled_call()
{
  return grpc::Status(grpc::StatusCode::CANCELLED, "the call was cancelled");
}

// The status of a call held back because the server ran out a deadline a moment ago.
inline grpc::Status not_answering()
{
  return grpc::Status(grpc::StatusCode::UNAVAILABLE, "the server does not answer");
}

// "<code>: <message>".
std::string status2stream(const grpc::Status& status);

// "<text>: <code>: <message>"; a text that ends in its own separator (a line end, a blank) is
// followed by the status directly.
std::string with_status(const std::string& text, const grpc::Status& status);

// Throws with_status(text, status): TransportError for a failure of the transport
// (QuorvexData::is_transport_failure), std::runtime_error otherwise.
[[noreturn]] void throw_status(const std::string& text, const grpc::Status& status);

// The reply of a request taken as bytes, read as `Message`; bytes that are not one fail as
// `failure`.
template <class Message>
Message parsed(const std::string& bytes, const std::string& failure)
{
  Message message;
  if (!message.ParseFromString(bytes))
    throw std::runtime_error(
        with_status(failure, grpc::Status(grpc::StatusCode::INTERNAL,
                                          "the reply is not a well-formed message")));
  return message;
}

}  // namespace quorvex_data_lib
