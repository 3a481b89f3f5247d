/*
 * Runs one unary gRPC call without blocking and, if the server calls the handle stale, reopens the
 * data and repeats the call with the new handle. The constructor sends; answered receives each
 * reply and either sends the next call or finishes through end. The phases run request, reopen,
 * request_again, so there are at most three calls. m_mutex guards the flags, contexts and result,
 * while phase, handle and buffers pass from thread to thread with the calls.
 */
#include "quorvex_data_lib/async_request.h"

#include <utility>

#include <grpcpp/support/slice.h>
#include <grpcpp/support/stub_options.h>

#include "quorvex_data_lib/call_status.h"
#include "quorvex_data_lib/raw_reply.h"

namespace quorvex_data_lib {

namespace qds = quorvex_data_server;

std::string bytes_of(const google::protobuf::MessageLite& message)
{
  std::string bytes;
  message.SerializeToString(&bytes);
  return bytes;
}

AsyncRequest::AsyncRequest(const std::shared_ptr<grpc::Channel>& channel,
                           const qds::DataHandle& handle, Request request,
                           std::function<void()> on_done)
    : m_stub(channel), m_request(std::move(request)), m_on_done(std::move(on_done)),
      m_handle(handle)
{
  m_result.sent_on = handle.id();
  // The answer can come on another thread before the constructor returns, so on_done must not rely
  // on the caller already holding this object.
  send(m_request.method, m_request.bytes_for(m_handle), m_request.deadline);
}

AsyncRequest::~AsyncRequest()
{
  std::unique_lock lock(m_mutex);
  // Set under the lock, so a later send sees it and starts no further call.
  m_cancelled = true;
  // The context of the call in flight: a cancel that comes before its call starts is kept.
  if (!m_ended && !m_contexts.empty())
    m_contexts.back()->TryCancel();
  // The end alone is not enough: a reply can finish the request while send is still returning from
  // UnaryCall and has yet to touch the mutex.
  m_end.wait(lock, [this] { return m_ended && m_sending == 0; });
}

void AsyncRequest::wait()
{
  std::unique_lock lock(m_mutex);
  m_end.wait(lock, [this] { return m_ended; });
}

AsyncRequest::Result AsyncRequest::take() const
{
  const std::lock_guard lock(m_mutex);
  // Tests m_answered, not m_ended, so on_done can already take the result.
  if (m_answered)
    return m_result;
  Result unanswered;
  unanswered.status = grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "not answered yet");
  return unanswered;
}

void AsyncRequest::send(const std::string& method, std::string bytes,
                        std::chrono::milliseconds deadline)
{
  grpc::ClientContext* context = nullptr;
  {
    const std::lock_guard lock(m_mutex);
    if (!m_cancelled) {
      // gRPC needs a fresh context for each call, alive until that call is over, so the earlier
      // ones are kept.
      m_contexts.push_back(std::make_unique<grpc::ClientContext>());
      context = m_contexts.back().get();
      set_deadline(*context, deadline);
      ++m_sending;
    }
  }
  if (!context) {
    // A cancelled request still ends the normal way, on_done included.
    end(cancelled_call(), false);
    return;
  }
  grpc::Slice slice(bytes);
  m_request_buffer = grpc::ByteBuffer(&slice, 1);
  m_reply_buffer.Clear();
  m_handover.publish();
  m_stub.UnaryCall(context, method, grpc::StubOptions(), &m_request_buffer, &m_reply_buffer,
                   [this](grpc::Status status) { answered(std::move(status)); });
  // Nothing of this request is touched below: once the count is down, it may go.
  const std::lock_guard lock(m_mutex);
  --m_sending;
  // Notified with the lock held, so the destructor cannot destroy m_end during the call.
  m_end.notify_all();
}

void AsyncRequest::answered(grpc::Status status)
{
  m_handover.receive();
  // One call at a time: this thread is the only one touching the phase and the buffers now.
  if (m_phase == Phase::request && m_request.reopen_path && is_stale_handle(status)) {
    // Changed before sending, because the next answer may arrive before send returns.
    m_phase = Phase::reopen;
    qds::DataPath path;
    path.set_path_psp(*m_request.reopen_path);
    send(server_method("OpenData"), bytes_of(path), m_request.open_deadline);
    return;
  }
  if (m_phase == Phase::reopen) {
    if (!status.ok()) {
      // The flag tells the caller that the status comes from OpenData, not from its own request.
      end(std::move(status), true);
      return;
    }
    std::string bytes;
    status = reply_bytes(m_reply_buffer, bytes);
    qds::DataHandle handle;
    if (status.ok() && !handle.ParseFromString(bytes))
      status = grpc::Status(grpc::StatusCode::INTERNAL, "the reply is not a well-formed handle");
    if (!status.ok()) {
      end(std::move(status), true);
      return;
    }
    m_handle = handle;
    {
      const std::lock_guard lock(m_mutex);
      m_result.reopened = handle;
    }
    // A second stale answer arrives in this phase, matches neither branch above and becomes the
    // final status, so there is no loop.
    m_phase = Phase::request_again;
    send(m_request.method, m_request.bytes_for(m_handle), m_request.deadline);
    return;
  }
  std::string bytes;
  if (status.ok())
    status = reply_bytes(m_reply_buffer, bytes);
  {
    const std::lock_guard lock(m_mutex);
    m_result.reply = std::move(bytes);
  }
  end(std::move(status), false);
}

void AsyncRequest::end(grpc::Status status, bool open_failed)
{
  {
    const std::lock_guard lock(m_mutex);
    m_result.status = std::move(status);
    m_result.open_failed = open_failed;
    m_answered = true;
  }
  // Runs before m_ended is set, so on_done must not destroy this request or call wait(): either
  // would block forever.
  if (m_on_done)
    m_on_done();
  const std::lock_guard lock(m_mutex);
  m_ended = true;
  m_end.notify_all();
}

}  // namespace quorvex_data_lib
