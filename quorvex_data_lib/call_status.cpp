/*
 * Turns a failed gRPC status into text and an exception. The status code alone picks the
 * exception's type, and both types carry the text with_status builds.
 */
#include "quorvex_data_lib/call_status.h"

#include "quorvex_data_lib/quorvex_data.h"

#include <stdexcept>
#include <string>

namespace quorvex_data_lib {

std::string status2stream(const grpc::Status& status)
{
  return std::to_string(static_cast<int>(status.error_code())) + ": " + status.error_message();
}

std::string with_status(const std::string& text, const grpc::Status& status)
{
  // "Failed to get block [0-4096]" with code 14 and message "down" becomes "Failed to get block
  // [0-4096]: 14: down".
  const bool separated = !text.empty() && (text.back() == '\n' || text.back() == ' ');
  return text + (separated ? "" : ": ") + status2stream(status);
}

[[noreturn]] void throw_status(const std::string& text, const grpc::Status& status)
{
  if (QuorvexData::is_transport_failure(static_cast<int>(status.error_code())))
    throw TransportError(with_status(text, status));
  throw std::runtime_error(with_status(text, status));
}

bool QuorvexData::is_transport_failure(int grpc_status_code)
{
  // INTERNAL falls to the default, so a malformed reply never counts as a transport failure.
  switch (static_cast<grpc::StatusCode>(grpc_status_code)) {
  case grpc::StatusCode::UNAVAILABLE:
  case grpc::StatusCode::CANCELLED:
  case grpc::StatusCode::DEADLINE_EXCEEDED:
    return true;
  default:
    return false;
  }
}

}  // namespace quorvex_data_lib
