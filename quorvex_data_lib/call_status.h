#pragma once

// What the client's calls share about a call's deadline and its answer.

#include <chrono>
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

}  // namespace quorvex_data_lib
