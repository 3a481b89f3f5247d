#pragma once

// One unary request of the client that nothing waits for.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

#include "proto/quorvex_data_server.pb.h"
#include "utils/handover.h"
#include "quorvex_data_lib/quorvex_data.h"

namespace quorvex_data_lib {

// A request built from the recording's handle, sent through gRPC's callback interface and
// answered on a thread of gRPC's. When the server answers that it no longer knows the handle, the
// passport is opened again the same way (OpenData) and the request sent once more on the new
// handle; nothing of it waits on the thread that started it. `on_done` is called once, on a thread
// of gRPC's, when the answer or the failure is in; take() gives it then. Dropping the request
// cancels what is in flight and waits until `on_done` has returned and no thread is still sending
// a call of it, so nothing is called or read after that; it holds everything it needs and may
// outlive the client that made it.
class AsyncRequest : public PendingCall
{
public:
  struct Request
  {
    std::string method;  // server_method(...)
    // The request's bytes for a handle.
    std::function<std::string(const quorvex_data_server::DataHandle&)> bytes_for;
    std::chrono::milliseconds deadline{0};
    // The passport to open again on a stale handle (its UTF-8 text); none: never opened again.
    std::optional<std::string> reopen_path;
    std::chrono::milliseconds open_deadline{0};
  };

  struct Result
  {
    grpc::Status status;
    std::string reply;  // the reply's bytes, when the status is OK
    // The status is the failed reopen's (OpenData), not the request's.
    bool open_failed = false;
    // The handle the request was first sent on, and the one opened afresh for it, if any.
    uint32_t sent_on = 0;
    std::optional<quorvex_data_server::DataHandle> reopened;
  };

  AsyncRequest(const std::shared_ptr<grpc::Channel>& channel,
               const quorvex_data_server::DataHandle& handle, Request request,
               std::function<void()> on_done);
  ~AsyncRequest() override;
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;

  // After `on_done`; before it, FAILED_PRECONDITION "not answered yet".
  Result take() const;
  void wait() override;

private:
  enum class Phase
  {
    request,
    reopen,
    request_again,
  };

  void send(const std::string& method, std::string bytes, std::chrono::milliseconds deadline);
  void answered(grpc::Status status);
  void end(grpc::Status status, bool open_failed);

  grpc::GenericStub m_stub;
  Request m_request;
  std::function<void()> m_on_done;
  quorvex_data_server::DataHandle m_handle;
  Phase m_phase = Phase::request;
  // One context and pair of buffers per call sent; kept until the request goes.
  std::vector<std::unique_ptr<grpc::ClientContext>> m_contexts;
  grpc::ByteBuffer m_request_buffer;
  grpc::ByteBuffer m_reply_buffer;

  mutable std::mutex m_mutex;
  std::condition_variable m_end;
  bool m_cancelled = false;
  bool m_answered = false;
  bool m_ended = false;
  // Threads inside UnaryCall for this request: the call may be answered, and the request ended,
  // before the thread that sent it has left gRPC's code, which still reads the context.
  int m_sending = 0;
  Result m_result;
  // What the thread that sent a call wrote (the phase, the buffers, the request), to the thread
  // gRPC answers it on.
  utils::Handover m_handover;
};

// The bytes of a serialised message.
std::string bytes_of(const google::protobuf::MessageLite& message);

}  // namespace quorvex_data_lib
