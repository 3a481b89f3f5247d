#include "data_server/data_reply_allocator.h"

#include "data_server/reply_arena.h"

#include <google/protobuf/arena.h>

#include <mutex>
#include <vector>

namespace data_server {

namespace pb = quorvex_data_server;

namespace {

// A call's arena starts on a block of this size (most sparse replies fit whole) and grows to the
// largest reply it built (ReplyArena).
constexpr size_t kFirstBlockBytes = 64 * 1024;

// One call's messages and the arena they live on.
class ArenaHolder : public grpc::MessageHolder<pb::DataRequest, pb::DataResponse>
{
public:
  explicit ArenaHolder(std::weak_ptr<DataReplyAllocator::Pool> pool)
      : m_pool(std::move(pool)), m_arena(kFirstBlockBytes)
  {
    make_messages();
  }

  void Release() override;

  // Frees the last call's messages and makes a fresh request and reply for the next one, on a
  // grown block when they needed more than the arena's own.
  void renew()
  {
    m_arena.reset();
    make_messages();
  }

private:
  void make_messages()
  {
    set_request(google::protobuf::Arena::CreateMessage<pb::DataRequest>(&m_arena.arena()));
    set_response(google::protobuf::Arena::CreateMessage<pb::DataResponse>(&m_arena.arena()));
  }

  // Not owned: the holders the pool keeps must not keep it alive.
  std::weak_ptr<DataReplyAllocator::Pool> m_pool;
  ReplyArena m_arena;
};

}  // namespace

class DataReplyAllocator::Pool
{
public:
  ~Pool()
  {
    for (auto* holder : m_free)
      delete holder;
  }

  ArenaHolder* take()
  {
    std::lock_guard lock(m_mutex);
    if (m_free.empty())
      return nullptr;
    auto* holder = static_cast<ArenaHolder*>(m_free.back());
    m_free.pop_back();
    return holder;
  }

  // Keeps `holder` for a later call, or says no when enough are kept.
  bool give_back(grpc::MessageHolder<pb::DataRequest, pb::DataResponse>* holder)
  {
    std::lock_guard lock(m_mutex);
    if (m_free.size() >= kKeptArenas)
      return false;
    m_free.push_back(holder);
    return true;
  }

  size_t size() const
  {
    std::lock_guard lock(m_mutex);
    return m_free.size();
  }

private:
  mutable std::mutex m_mutex;
  std::vector<grpc::MessageHolder<pb::DataRequest, pb::DataResponse>*> m_free;
};

namespace {

void ArenaHolder::Release()
{
  // Kept with its last call's messages; the call that takes it frees them (renew).
  // Once kept, another thread may take this holder at once: nothing of it is touched after.
  const auto pool = m_pool.lock();
  if (!pool || !pool->give_back(this))
    delete this;
}

}  // namespace

DataReplyAllocator::DataReplyAllocator() : m_pool(std::make_shared<Pool>())
{
  m_handover.publish();
}

DataReplyAllocator::~DataReplyAllocator() = default;

size_t DataReplyAllocator::kept_arenas() const
{
  return m_pool->size();
}

grpc::MessageHolder<pb::DataRequest, pb::DataResponse>* DataReplyAllocator::AllocateMessages()
{
  m_handover.receive();
  if (auto* holder = m_pool->take()) {
    holder->renew();
    return holder;
  }
  return new ArenaHolder(m_pool);
}

}  // namespace data_server
