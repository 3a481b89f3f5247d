#pragma once

// The client's own half, QuorvexData::Impl: one channel to the server, the recording's handle,
// the server watch, and how every call is sent (call, send, start, finish). Its members are
// defined by concern:
//   client_connection.cpp  opening, closing, CallCancel, the requests started without waiting
//   client_readouts.cpp    description, range, path coordinates, GPS points
//   client_blocks.cpp      one block, and the blocks that could not be read or were refused
//   client_batch.cpp       blocks asked for together (Batch)
//   client_notebook.cpp    the notebook's read, save and removal
//   client_video.cpp       video channels and frames (VideoCall)
// The blocks' two files build their GetData requests with block_request.h. QuorvexData's members
// that hand a call to Impl are in quorvex_data.cpp; the list of known recordings, which needs no
// open recording, is in client_known_data.cpp.

#include "quorvex_data_lib/quorvex_data.h"

#include "proto/quorvex_data_server.grpc.pb.h"
#include "quorvex_data_lib/async_request.h"
#include "quorvex_data_lib/block_reply.h"
#include "quorvex_data_lib/call_status.h"
#include "quorvex_data_lib/server_watch.h"
#include "quorvex_data_lib/stub_factory.h"

#include <google/protobuf/arena.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>
#include <grpcpp/support/status.h>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvex_data_lib {

namespace qds = quorvex_data_server;

// The path as the UTF-8 text sent to the server. A path without a UTF-8 form is refused here,
// before a request carries bytes that the server cannot read as a string.
std::string path_to_utf8(const std::filesystem::path& path);

// The text in double quotes, its quotes and backslashes escaped (std::quoted).
std::string quoted(const std::string& text);

template <class Message>
Message* arena_message(google::protobuf::Arena& arena)
{
  return google::protobuf::Arena::CreateMessage<Message>(&arena);
}

// One GetData request of a batch in flight: its context, request, reply (as bytes, read by the
// client's BlockReply) and status.
struct BlockCall
{
  size_t index = 0;
  bool retried = false;
  bool idle_cancelled = false;  // cancelled because no GetData reply came for too long
  uint32_t handle_id = 0;
  std::chrono::steady_clock::time_point sent;  // on the batch clock
  std::unique_ptr<grpc::ClientContext> context;
  qds::DataRequest request;
  grpc::ByteBuffer request_bytes;
  grpc::ByteBuffer reply;
  grpc::Status status;
};

// Tells whoever takes blocks that a batch has something for it (QuorvexData::set_block_listener):
// called on gRPC's threads, the listener outside the lock, so that calls on several threads do
// not wait for each other and the listener may take locks of its own; set from the client's
// thread, which then waits until no call of the listener it replaces is running (so it must not
// be set from inside the listener).
class BlockNotifier
{
public:
  void set(std::function<void()> listener)
  {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_calling == 0; });
    m_listener = std::move(listener);
  }
  void operator()()
  {
    std::function<void()> listener;
    {
      const std::lock_guard lock(m_mutex);
      if (!m_listener)
        return;
      listener = m_listener;
      ++m_calling;
    }
    const struct Ended
    {
      BlockNotifier& notifier;
      ~Ended()
      {
        {
          const std::lock_guard lock(notifier.m_mutex);
          --notifier.m_calling;
        }
        notifier.m_idle.notify_all();
      }
    } ended{*this};
    listener();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_idle;
  size_t m_calling = 0;  // calls of the listener running now
  std::function<void()> m_listener;
};

class QuorvexData::Impl
{
public:
  using Stub = qds::QuorvexDataServer::Stub;

  // The connection (client_connection.cpp).

  Impl(const std::string& host, int port, const std::filesystem::path& psp_path,
       const Deadlines& deadlines, std::shared_ptr<CallCancel> cancel);
  ~Impl();

  void open();
  void close() noexcept;
  std::unique_ptr<PendingCall> start_close(std::function<void()> on_done);

  // What a call that runs out its deadline says: that the server does not answer (the server watch
  // then holds the next calls back), or only that its reply took longer than that: the whole
  // notebook, whose reply grows with what the recording holds, and a read-out, whose short
  // deadline is the user's patience with a cursor, not the server's.
  enum class RanOut
  {
    silent_server,
    slow_reply
  };

  // Runs `attempt` on a fresh client context bounded by `deadline`; on a stale-handle answer
  // reopens the passport and runs it once more on another fresh context. `attempt` builds its
  // request from m_handle. Nothing is sent while the server watch holds calls back.
  //
  // GetData (`block`): on a handle that answered it "No data with id" right after it was opened
  // afresh (m_blocks_refused_on), that answer is the refusal of the block and reopens nothing.
  template <class Attempt>
  grpc::Status call(std::chrono::milliseconds deadline, Attempt&& attempt,
                    RanOut ran_out = RanOut::silent_server, bool block = false)
  {
    if (m_watch.hold_back(m_pause))
      return not_answering();
    if (m_cancel->cancelled())
      return cancelled_call();
    grpc::Status status;
    {
      grpc::ClientContext context;
      set_deadline(context, deadline);
      const CallCancel::Scope scope(*m_cancel, context);
      status = attempt(context);
    }
    note(status, ran_out);
    if (!is_stale_handle(status) || (block && m_blocks_refused_on == m_handle.id()))
      return status;
    m_handle.set_id(0);
    open();
    grpc::ClientContext context;
    set_deadline(context, deadline);
    const CallCancel::Scope scope(*m_cancel, context);
    status = attempt(context);
    note(status, ran_out);
    if (block && is_stale_handle(status))
      m_blocks_refused_on = m_handle.id();
    return status;
  }

  void note(const grpc::Status& status, RanOut ran_out);

  template <class Request, class Reply>
  using UnaryRpc = grpc::Status (Stub::*)(grpc::ClientContext*, const Request&, Reply*);

  // One unary request through `call`: the current handle goes into `request` (unless the
  // request is the handle itself) and `reply` is cleared before every attempt.
  template <class Request, class Reply>
  grpc::Status send(UnaryRpc<Request, Reply> rpc, Request& request, Reply& reply,
                    std::chrono::milliseconds deadline, RanOut ran_out = RanOut::silent_server)
  {
    return call(
        deadline,
        [&](grpc::ClientContext& context) {
          if constexpr (!std::is_same_v<Request, qds::DataHandle>)
            *request.mutable_handle() = m_handle;
          reply.Clear();
          return (m_stub.get()->*rpc)(&context, request, &reply);
        },
        ran_out);
  }

  // The same, a failure thrown as `failure` followed by the status.
  template <class Request, class Reply>
  void send(UnaryRpc<Request, Reply> rpc, Request& request, Reply& reply, const char* failure,
            std::chrono::milliseconds deadline, RanOut ran_out = RanOut::silent_server)
  {
    const grpc::Status status = send(rpc, request, reply, deadline, ran_out);
    if (!status.ok())
      throw_status(failure, status);
  }

  // A request started without waiting (AsyncRequest), built by `bytes_for` from the handle it is
  // sent on; nothing is sent while the server watch holds calls back or the calls are cancelled,
  // which throws as `failure` then.
  std::unique_ptr<PendingCall> start(const char* method,
                                     std::function<std::string(const qds::DataHandle&)> bytes_for,
                                     std::chrono::milliseconds deadline, const std::string& failure,
                                     std::function<void()> on_done);

  // The outcome of a request started so, once its `on_done` came. A handle opened afresh for it
  // becomes the client's when the client still holds the one it was sent on (when another call
  // reopened the recording meanwhile, the server keeps the spare handle until it drops it). The
  // status counts as any call's; a failed reopen throws as the opening's failure.
  AsyncRequest::Result taken(PendingCall& pending, RanOut ran_out);

  // The reply's bytes, a failure thrown as `failure` followed by the status.
  std::string finish(PendingCall& pending, const std::string& failure,
                     RanOut ran_out = RanOut::silent_server);

  // A reply value that this program cannot hold (the conversion's std::out_of_range) is refused
  // with the operation and the recording: "<operation> (<passport>): <text>".
  template <class Convert>
  void converted(const char* operation, Convert&& convert)
  {
    try {
      convert();
    } catch (const std::out_of_range& e) {
      throw std::out_of_range(
          fmt::format("{} ({}): {}", operation, quoted(path_to_utf8(m_psp_path)), e.what()));
    }
  }

  // The read-outs (client_readouts.cpp).

  void fetch_info(DataInfo& info, std::vector<std::string>* replaced,
                  std::vector<std::string>* shortened);
  void fetch_coords(DataRange& range);
  std::unique_ptr<PendingCall> start_range(std::function<void()> on_done);
  DataRange finish_range(PendingCall& pending);
  void get_path_coords(std::map<int, std::optional<PathCoord>>& coords);
  std::unique_ptr<PendingCall> start_path_coords(const std::vector<int32_t>& coords,
                                                 std::function<void()> on_done);
  std::map<int, std::optional<PathCoord>> finish_path_coords(PendingCall& pending);
  std::unique_ptr<PendingCall> start_gps_coords(std::optional<int> offset,
                                                std::function<void()> on_done);
  std::vector<GpsPoint> finish_gps_coords(PendingCall& pending);
  void get_gps_coords(std::optional<int> offset, std::vector<GpsPoint>& points);

  // One block (client_blocks.cpp).

  // Sends GetData for the parts asked for and reads the reply into m_block_reply; throws for a
  // failed call, returns false for a reply that is not a well-formed block.
  bool fetch_block(int start, int32_t end, bool ultrasound, bool multimagnetic, bool hws);
  void get_block(int start, int end, Ultrasound* ultrasound, Multimagnetic* multimagnetic,
                 SecondMark* second_mark, int* block_start, BlockHWS* hws);
  bool get_block(int start, int end, DataBlock& block, std::string* error, bool* transport,
                 bool* unreadable);
  // Converts the reply into `block`, keeping the channels that can be read; the first time a
  // block loses channels, one line names them. Returns what was left out ("; " between channels),
  // empty when nothing was.
  std::string convert_block(int start, int32_t end, const BlockReply& reply, DataBlock& block);
  // A block the server answered but that could not be read, in whole or in part: counted, and
  // written on stderr once however often it is asked for again, until it loads whole.
  void note_unreadable(int start, const std::string& line);
  // A block the server refused: written on stderr once however often it is asked for again, until
  // it loads or is answered otherwise. It is no longer unreadable (the block cache counts the
  // refusals it keeps asking for).
  void note_refused(int start, const std::string& line);
  // A block that loaded whole.
  void note_whole(int start);
  void forget_unreadable(int start);

  size_t unreadable_blocks() const { return m_unreadable.size(); }
  void set_unreadable_listener(std::function<void(size_t)> listener)
  {
    m_unreadable_listener = std::move(listener);
  }

  // Blocks asked for together (client_batch.cpp).

  std::vector<BlockOutcome> get_blocks(const std::vector<std::pair<int, int>>& ranges,
                                       std::vector<DataBlock>& blocks, int in_flight,
                                       bool stop_after_transport);
  std::unique_ptr<PendingBlocks> start_blocks(const std::vector<std::pair<int, int>>& ranges,
                                              int in_flight, bool stop_after_transport);
  std::vector<BlockOutcome> finish_blocks(std::unique_ptr<PendingBlocks> pending,
                                          std::vector<DataBlock>& blocks);

  class Batch;

  // The notebook (client_notebook.cpp).

  void get_notebook(const NotebookCallback& callback, std::vector<std::string>* skipped);
  std::unique_ptr<PendingCall> start_notebook(std::function<void()> on_done);
  void finish_notebook(PendingCall& pending, const NotebookCallback& callback,
                       std::vector<std::string>* skipped);
  // Record by record: one that does not parse is left out and named, the others are read.
  static void read_notebook(const std::string& bytes, const NotebookCallback& callback,
                            std::vector<std::string>* skipped);
  NotebookRecord save_note_record(const NotebookRecord& record);
  std::unique_ptr<PendingCall> start_save_note_record(const NotebookRecord& record,
                                                      std::function<void()> on_done);
  NotebookRecord finish_save_note_record(PendingCall& pending);
  // The one record a save's reply holds.
  static NotebookRecord stored_record(const qds::NotebookResponse& reply);
  void remove_note_records(const std::vector<int>& ids);
  std::unique_ptr<PendingCall> start_remove_note_record(int id, std::function<void()> on_done);
  void finish_remove_note_record(PendingCall& pending);

  // Video (client_video.cpp).

  std::vector<VideoChannelDescription> open_video();
  std::unique_ptr<PendingCall> start_video_channels(std::function<void()> on_done);
  std::vector<VideoChannelDescription> finish_video_channels(PendingCall& pending);
  static std::vector<VideoChannelDescription> video_channels(const qds::VideoChannelsDesc& reply);
  void get_frames(unsigned long long num, int from_mm, std::optional<int> to_mm, int max_frames,
                  const FrameCallback& callback);
  std::unique_ptr<QuorvexData::VideoCall> video_call(unsigned long long num, int from_mm,
                                                     std::optional<int> to_mm, int max_frames);

  // The server watch and the settings.

  bool answering() const { return m_watch.answering(); }
  bool poll_server() { return m_watch.poll(); }
  void set_server_news(std::function<void()> news) { m_watch.set_news(std::move(news)); }
  void set_answer_listener(std::function<void(bool)> listener)
  {
    m_watch.set_listener(std::move(listener));
  }
  void set_retry_policy(const RetryPolicy& policy) { m_pause = policy.server_pause; }
  void set_clock(ServerWatch::Clock clock) { m_watch.set_clock(std::move(clock)); }
  void set_batch_clock(ServerWatch::Clock clock) { m_batch_clock = std::move(clock); }
  std::chrono::steady_clock::time_point batch_now() const
  {
    return m_batch_clock ? m_batch_clock() : std::chrono::steady_clock::now();
  }
  bool batch_clock_held() const { return static_cast<bool>(m_batch_clock); }
  void set_deadlines(const Deadlines& deadlines) { m_deadlines = deadlines; }
  void set_block_listener(std::function<void()> listener)
  {
    m_block_notifier->set(std::move(listener));
  }
  size_t blocks_in_flight() const { return m_blocks_in_flight; }

private:
  // Declared first: the calls of the opening (the constructor's own) are cancelled through it.
  std::shared_ptr<CallCancel> m_cancel;

  StubFactory m_factory;
  std::unique_ptr<qds::QuorvexDataServer::Stub> m_stub;
  std::filesystem::path m_psp_path;
  Deadlines m_deadlines;
  // Follows the server from a thread of its own (on a channel of its own); its probe asks with
  // m_handle.
  ServerWatch m_watch{m_factory.another_channel(), [this] {
                        return ServerWatch::Probe{m_handle, m_deadlines.call};
                      }};
  // The policy's server_pause (RetryPolicy::alone() at first: none).
  std::chrono::milliseconds m_pause = RetryPolicy::alone().server_pause;
  // What batches measure their idle deadline on (null: steady_clock::now).
  ServerWatch::Clock m_batch_clock;
  qds::DataHandle m_handle;
  // The last GetData reply's bytes (as one string, or as the slices a batch received) and
  // fields, their storage kept for the next reply.
  std::string m_reply_bytes;
  std::vector<grpc::Slice> m_reply_slices;
  std::vector<std::string_view> m_reply_pieces;
  BlockReply m_block_reply;
  std::vector<std::unique_ptr<BlockCall>> m_block_calls;
  // Told by every batch when a call ended or its alarm rang (set_block_listener).
  std::shared_ptr<BlockNotifier> m_block_notifier = std::make_shared<BlockNotifier>();
  // When the last GetData reply of any batch was taken, on the batch clock.
  std::chrono::steady_clock::time_point m_block_heard{};
  // GetData requests of pending batches sent and neither taken nor given up.
  size_t m_blocks_in_flight = 0;
  // The starts of the blocks that could not be read, in whole or in part.
  std::set<int> m_unreadable;
  // The blocks whose last answer was a refusal, named on stderr already.
  std::set<int> m_refused;
  // A handle opened afresh after GetData answered "No data with id", on which GetData still
  // answers so: the server refuses those blocks, it did not forget the recording, so GetData on
  // it does not reopen the recording again (other calls still do).
  std::optional<uint32_t> m_blocks_refused_on;
  std::function<void(size_t)> m_unreadable_listener;
};

}  // namespace quorvex_data_lib
