#include "data_server/data_reply_allocator.h"

#include <google/protobuf/arena.h>

namespace data_server {

namespace pb = quorvex_data_server;

namespace {

google::protobuf::ArenaOptions ReplyArenaOptions()
{
  google::protobuf::ArenaOptions options;
  options.start_block_size = 64 * 1024;
  options.max_block_size = 1024 * 1024;
  return options;
}

// One call's messages and the arena they live on; gRPC releases it when the call is over.
class ArenaHolder : public grpc::MessageHolder<pb::DataRequest, pb::DataResponse>
{
public:
  ArenaHolder() : m_arena(ReplyArenaOptions())
  {
    set_request(google::protobuf::Arena::CreateMessage<pb::DataRequest>(&m_arena));
    set_response(google::protobuf::Arena::CreateMessage<pb::DataResponse>(&m_arena));
  }
  void Release() override { delete this; }

private:
  google::protobuf::Arena m_arena;
};

}  // namespace

grpc::MessageHolder<pb::DataRequest, pb::DataResponse>* DataReplyAllocator::AllocateMessages()
{
  return new ArenaHolder;
}

}  // namespace data_server
