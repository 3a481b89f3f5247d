#pragma once

#include <grpcpp/support/message_allocator.h>

#include "proto/quorvex_data_server.pb.h"

namespace data_server {

// Gives each GetData call its request and reply on a protobuf arena of their own, freed in one
// piece when gRPC is done with the call. A block's reply holds one message per sample (about two
// thousand of them); on the arena they cost a pointer bump each instead of a heap allocation and
// a free. The arena starts at 64 KiB, which holds most replies whole. Used from gRPC's threads at
// the same time; holds no state.
class DataReplyAllocator : public grpc::MessageAllocator<quorvex_data_server::DataRequest,
                                                         quorvex_data_server::DataResponse>
{
public:
  grpc::MessageHolder<quorvex_data_server::DataRequest, quorvex_data_server::DataResponse>*
  AllocateMessages() override;
};

}  // namespace data_server
