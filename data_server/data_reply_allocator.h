#pragma once

#include <grpcpp/support/message_allocator.h>

#include <memory>

#include "utils/handover.h"
#include "proto/quorvex_data_server.pb.h"

namespace data_server {

// Gives each GetData call its request and reply on a protobuf arena of their own, freed in one
// piece when gRPC is done with the call. A block's reply holds one message per sample (a few
// thousand of them, ten times that in a dense recording); on the arena they cost a pointer bump
// each instead of a heap allocation and a free. Arenas of finished calls are kept (a few, each
// on one block grown to the largest reply it held, up to a bound) and used again, so that a reply
// is built in memory already at hand rather than in pages the allocator gave back to the system
// and faults in anew. Used from gRPC's threads at the same time.
class DataReplyAllocator : public grpc::MessageAllocator<quorvex_data_server::DataRequest,
                                                         quorvex_data_server::DataResponse>
{
public:
  DataReplyAllocator();
  ~DataReplyAllocator() override;

  grpc::MessageHolder<quorvex_data_server::DataRequest, quorvex_data_server::DataResponse>*
  AllocateMessages() override;

  // Arenas kept for later calls; more finished at once are freed.
  static constexpr size_t kKeptArenas = 16;
  // How many finished calls' arenas are kept now.
  size_t kept_arenas() const;

  class Pool;

private:
  // Shared with the holders, which may finish after the allocator is gone.
  std::shared_ptr<Pool> m_pool;
  // The pool, built on the thread that made the allocator, to gRPC's threads.
  utils::Handover m_handover;
};

}  // namespace data_server
