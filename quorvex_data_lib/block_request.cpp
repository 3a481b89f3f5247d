/*
 * Forms a GetData request for one block and the texts that go with its failures. checked_end comes
 * first, since the end it returns goes into both fill_request and block_failure.
 */
#include "quorvex_data_lib/block_request.h"

#include "quorvex_data_lib/raw_reply.h"

#include <fmt/format.h>

#include <limits>
#include <stdexcept>

namespace quorvex_data_lib {

namespace qds = quorvex_data_server;

int32_t checked_end(int start, int end)
{
  // A non-zero end is passed on unchanged, even one below start.
  if (end != 0)
    return end;
  // Added in 64 bits so that the sum cannot overflow before it is checked: a start of 2147480000
  // gives 2147484096, above 2147483647, and throws.
  const int64_t effective_end = int64_t{start} + 4096;
  if (effective_end > std::numeric_limits<int32_t>::max())
    throw std::out_of_range(fmt::format("Value exceeds limit: {} on end_mm", effective_end));
  return static_cast<int32_t>(effective_end);
}

void fill_request(int start, int32_t end, bool ultrasound, bool multimagnetic, bool hws,
                  qds::DataRequest& request)
{
  request.set_start_mm(start);
  request.set_end_mm(end);
  request.set_get_ultrasound(ultrasound);
  request.set_get_multimagnetic(multimagnetic);
  request.set_get_hws(hws);
}

std::string block_failure(int start, int32_t end)
{
  return fmt::format("Failed to get block [{}-{}]", start, end);
}

grpc::Status malformed_block()
{
  return grpc::Status(grpc::StatusCode::INTERNAL, "the reply is not a well-formed block");
}

const std::string& get_data_method()
{
  static const std::string method = server_method("GetData");
  return method;
}

}  // namespace quorvex_data_lib
