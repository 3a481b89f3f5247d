#pragma once

// What a GetData request is made of, for one block (QuorvexData::get_block) and for blocks asked
// for together (the batches): its end, its fields, the texts of its failures and its method.

#include "proto/quorvex_data_server.pb.h"

#include <grpcpp/support/status.h>

#include <cstdint>
#include <string>

namespace quorvex_data_lib {

// The end sent for a block request: an end of 0 means start + 4096.
int32_t checked_end(int start, int end);

void fill_request(int start, int32_t end, bool ultrasound, bool multimagnetic, bool hws,
                  quorvex_data_server::DataRequest& request);

std::string block_failure(int start, int32_t end);

// The status of a GetData reply whose bytes are not a DataResponse: the server answered, but not
// with a block.
grpc::Status malformed_block();

const std::string& get_data_method();

}  // namespace quorvex_data_lib
