#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/async_request.h"
#include "quorvex_data_lib/blocking_calls.h"
#include "quorvex_data_lib/call_status.h"
#include "quorvex_data_lib/block_reply.h"
#include "quorvex_data_lib/parse_data.h"
#include "quorvex_data_lib/process_remote_psp_path.h"
#include "quorvex_data_lib/raw_reply.h"
#include "quorvex_data_lib/server_watch.h"
#include "quorvex_data_lib/shown_text.h"
#include "quorvex_data_lib/stub_factory.h"
#include "quorvex_data_lib/utf8.h"
#include "utils/utf8_path.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/empty.pb.h>
#include <grpcpp/alarm.h>
#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>
#include <grpcpp/support/async_unary_call.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iomanip>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <mutex>
#include <system_error>
#include <type_traits>

namespace quorvex_data_lib {

namespace qds = quorvex_data_server;

namespace {

std::string status2stream(const grpc::Status& status)
{
  return std::to_string(static_cast<int>(status.error_code())) + ": " + status.error_message();
}

// "<text>: <code>: <message>"; a text that ends in its own separator (a line end, a blank) is
// followed by the status directly.
std::string with_status(const std::string& text, const grpc::Status& status)
{
  const bool separated = !text.empty() && (text.back() == '\n' || text.back() == ' ');
  return text + (separated ? "" : ": ") + status2stream(status);
}

// Hands every frame of a video stream that has bytes to `callback` until the stream ends or the
// callback says stop; a stream stopped so is cancelled and counts as a success.
grpc::Status read_frames(grpc::ClientReader<qds::VideoFrameResponse>& reader,
                         grpc::ClientContext& context, const QuorvexData::FrameCallback& callback)
{
  qds::VideoFrameResponse frame;
  while (reader.Read(&frame)) {
    const std::string& bytes = frame.data();
    if (bytes.empty())
      continue;
    if (!callback(frame.mm(), frame.next_mm(), reinterpret_cast<const uint8_t*>(bytes.data()),
                  static_cast<unsigned long long>(bytes.size()))) {
      context.TryCancel();
      (void)reader.Finish();
      return grpc::Status::OK;
    }
  }
  return reader.Finish();
}

[[noreturn]] void throw_status(const std::string& text, const grpc::Status& status)
{
  if (QuorvexData::is_transport_failure(static_cast<int>(status.error_code())))
    throw TransportError(with_status(text, status));
  throw std::runtime_error(with_status(text, status));
}

constexpr const char* kPathCoordFailure = "Failed to request Path Coord";
constexpr const char* kRangeFailure = "Failed to get fetch coords range";
constexpr const char* kGpsFailure = "Failed to request Gps Coord";
constexpr const char* kNotebookFailure = "Failed to get Notebook\n";
constexpr const char* kSaveFailure = "Failed to save Notebook\n";
constexpr const char* kRemoveFailure = "Failed to remove Notebook";
constexpr const char* kVideoChannelsFailure = "Failed to get video channels description";

// The reply of a request taken as bytes, read as `Message`; bytes that are not one fail as
// `failure`.
template <class Message>
Message parsed(const std::string& bytes, const std::string& failure)
{
  Message message;
  if (!message.ParseFromString(bytes))
    throw std::runtime_error(
        with_status(failure, grpc::Status(grpc::StatusCode::INTERNAL,
                                          "the reply is not a well-formed message")));
  return message;
}

std::vector<GpsPoint> gps_points(const qds::GpsDataResponse& reply)
{
  std::vector<GpsPoint> points;
  points.reserve(reply.points_size());
  for (const auto& p : reply.points())
    points.push_back({p.offset(), p.lat(), p.lon()});
  return points;
}

// Enters the path coordinates a reply gives into `coords`, by system coordinate.
void take_path_coords(const qds::PathCoordResponse& reply,
                      std::map<int, std::optional<PathCoord>>& coords)
{
  for (const auto& pc : reply.path_coords())
    coords[pc.system_coord()] = PathCoord{pc.km(), pc.mm()};
}

// The path as the UTF-8 text sent to the server. A path without a UTF-8 form is refused here,
// before a request carries bytes that the server cannot read as a string.
std::string path_to_utf8(const std::filesystem::path& path)
{
  std::string text = utils::to_utf8(path);
  if (!is_valid_utf8(text))
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                            "Failed to open data: the passport path is not valid UTF-8");
  return text;
}

std::string quoted(const std::string& text)
{
  std::ostringstream out;
  out << std::quoted(text);
  return out.str();
}

template <class Message>
Message* arena_message(google::protobuf::Arena& arena)
{
  return google::protobuf::Arena::CreateMessage<Message>(&arena);
}

// The end sent for a block request: an end of 0 means start + 4096.
int32_t checked_end(int start, int end)
{
  if (end != 0)
    return end;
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

// The status of a GetData reply whose bytes are not a DataResponse: the server answered, but not
// with a block.
grpc::Status malformed_block()
{
  return grpc::Status(grpc::StatusCode::INTERNAL, "the reply is not a well-formed block");
}

const std::string& get_data_method()
{
  static const std::string method = server_method("GetData");
  return method;
}

}  // namespace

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
// called on a thread of gRPC's; set from the client's thread, which then waits for a call that
// is running.
class BlockNotifier
{
public:
  void set(std::function<void()> listener)
  {
    const std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
  }
  void operator()()
  {
    const std::lock_guard lock(m_mutex);
    if (m_listener)
      m_listener();
  }

private:
  std::mutex m_mutex;
  std::function<void()> m_listener;
};

class QuorvexData::Impl
{
public:
  using Stub = qds::QuorvexDataServer::Stub;

  Impl(const std::string& host, int port, const std::filesystem::path& psp_path,
       const Deadlines& deadlines, std::shared_ptr<CallCancel> cancel)
      : m_cancel(cancel ? std::move(cancel) : std::make_shared<CallCancel>()),
        m_factory(host, port), m_stub(m_factory.new_stub()), m_psp_path(psp_path),
        m_deadlines(deadlines)
  {
    m_handle.set_id(0);
  }

  ~Impl() { close(); }

  void open()
  {
    qds::DataPath request;
    request.set_path_psp(path_to_utf8(m_psp_path));
    qds::DataHandle reply;
    grpc::Status status = cancelled_call();
    // Also a reopen between two attempts of a call: a cancel in between ends it unsent.
    if (!m_cancel->cancelled()) {
      note_blocking_call("OpenData");
      grpc::ClientContext context;
      set_deadline(context, m_deadlines.call);
      const CallCancel::Scope scope(*m_cancel, context);
      status = m_stub->OpenData(&context, request, &reply);
    }
    m_watch.note(status);
    if (!status.ok())
      throw_status(fmt::format("Failed to open data ({}) with error ", quoted(request.path_psp())),
                   status);
    m_handle = reply;
  }

  void close() noexcept
  {
    try {
      // A server that ran out a deadline a moment ago is not waited for once more: the handle is
      // the server's to forget.
      if (m_stub && m_handle.id() != 0 && !m_watch.hold_back(m_pause)) {
        note_blocking_call("CloseData");
        grpc::ClientContext context;
        set_deadline(context, m_deadlines.close);
        google::protobuf::Empty reply;
        m_stub->CloseData(&context, m_handle, &reply);
      }
    } catch (...) {
      // A destructor must not throw.
    }
    m_handle.set_id(0);
    m_stub.reset();
  }

  std::unique_ptr<PendingCall> start_close(std::function<void()> on_done)
  {
    if (!m_stub || m_handle.id() == 0 || m_watch.hold_back(m_pause))
      return nullptr;
    AsyncRequest::Spec spec{server_method("CloseData"),
                            [](const qds::DataHandle& handle) { return bytes_of(handle); },
                            m_deadlines.close, std::nullopt, m_deadlines.call};
    auto call = std::make_unique<AsyncRequest>(m_factory.channel(), m_handle, std::move(spec),
                                               std::move(on_done));
    m_handle.set_id(0);
    return call;
  }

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

  void note(const grpc::Status& status, RanOut ran_out)
  {
    if (ran_out == RanOut::slow_reply && status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
      return;
    m_watch.note(status);
  }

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

  void fetch_info(DataInfo& info, std::vector<std::string>* replaced,
                  std::vector<std::string>* shortened)
  {
    std::string bytes;
    const std::string method = server_method("GetDataInfo");
    const grpc::Status status = call(m_deadlines.call, [&](grpc::ClientContext& context) {
      return raw_unary_call(m_factory.channel(), method, context, m_handle, bytes);
    });
    if (!status.ok())
      throw_status("Failed to get data info", status);
    // Taken as bytes: one text that is not valid UTF-8 (a channel's name) would make the whole
    // description unreadable to the generated parser, and the recording unopenable.
    qds::DataInfo reply;
    if (!reply.ParseFromString(bytes)) {
      std::vector<std::string> fields;
      const auto valid = with_valid_texts(bytes, *qds::DataInfo::descriptor(), fields);
      if (!valid || !reply.ParseFromString(*valid))
        throw std::runtime_error("Failed to get data info: the reply is not a well-formed message");
      if (replaced)
        for (const std::string& field : fields)
          replaced->push_back(field + " is not valid UTF-8");
    }
    converted("Failed to get data info", [&] { fetch_data_info(reply, info); });
    make_shown(info, shortened);
  }

  void fetch_coords(DataRange& range)
  {
    qds::DataRange reply;
    send(&Stub::GetDataRange, m_handle, reply, kRangeFailure, m_deadlines.call);
    converted(kRangeFailure, [&] { range = fetch_data_range(reply); });
  }

  // A request started without waiting (AsyncRequest), built by `bytes_for` from the handle it is
  // sent on; nothing is sent while the server watch holds calls back or the calls are cancelled,
  // which throws as `failure` then.
  std::unique_ptr<PendingCall> start(const char* method,
                                     std::function<std::string(const qds::DataHandle&)> bytes_for,
                                     std::chrono::milliseconds deadline, const std::string& failure,
                                     std::function<void()> on_done)
  {
    if (m_watch.hold_back(m_pause))
      throw_status(failure, not_answering());
    if (m_cancel->cancelled())
      throw_status(failure, cancelled_call());
    AsyncRequest::Spec spec{server_method(method), std::move(bytes_for), deadline,
                            path_to_utf8(m_psp_path), m_deadlines.call};
    return std::make_unique<AsyncRequest>(m_factory.channel(), m_handle, std::move(spec),
                                          std::move(on_done));
  }

  // The outcome of a request started so, once its `on_done` came. A handle opened afresh for it
  // becomes the client's when the client still holds the one it was sent on (when another call
  // reopened the recording meanwhile, the server keeps the spare handle until it drops it). The
  // status counts as any call's; a failed reopen throws as the opening's failure.
  AsyncRequest::Result taken(PendingCall& pending, RanOut ran_out)
  {
    AsyncRequest::Result result = dynamic_cast<const AsyncRequest&>(pending).take();
    if (result.reopened && m_handle.id() == result.sent_on)
      m_handle = *result.reopened;
    if (result.open_failed) {
      m_watch.note(result.status);
      throw_status(
          fmt::format("Failed to open data ({}) with error ", quoted(path_to_utf8(m_psp_path))),
          result.status);
    }
    note(result.status, ran_out);
    return result;
  }

  // The reply's bytes, a failure thrown as `failure` followed by the status.
  std::string finish(PendingCall& pending, const std::string& failure,
                     RanOut ran_out = RanOut::silent_server)
  {
    AsyncRequest::Result result = taken(pending, ran_out);
    if (!result.status.ok())
      throw_status(failure, result.status);
    return std::move(result.reply);
  }

  std::unique_ptr<PendingCall> start_range(std::function<void()> on_done)
  {
    return start(
        "GetDataRange", [](const qds::DataHandle& handle) { return bytes_of(handle); },
        m_deadlines.call, kRangeFailure, std::move(on_done));
  }

  DataRange finish_range(PendingCall& pending)
  {
    const auto reply = parsed<qds::DataRange>(finish(pending, kRangeFailure), kRangeFailure);
    DataRange range;
    converted(kRangeFailure, [&] { range = fetch_data_range(reply); });
    return range;
  }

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

  // Sends GetData for the parts asked for and reads the reply into m_block_reply; throws for a
  // failed call, returns false for a reply that is not a well-formed block.
  bool fetch_block(int start, int32_t end, bool ultrasound, bool multimagnetic, bool hws)
  {
    qds::DataRequest request;
    fill_request(start, end, ultrasound, multimagnetic, hws, request);
    const grpc::Status status = call(
        m_deadlines.block,
        [&](grpc::ClientContext& context) {
          *request.mutable_handle() = m_handle;
          return raw_unary_call(m_factory.channel(), get_data_method(), context, request,
                                m_reply_bytes);
        },
        RanOut::silent_server, true);
    if (!status.ok())
      throw_status(block_failure(start, end), status);
    return m_block_reply.parse(m_reply_bytes);
  }

  void get_block(int start, int end, Ultrasound* ultrasound, Multimagnetic* multimagnetic,
                 SecondMark* second_mark, int* block_start, BlockHWS* hws)
  {
    const int32_t effective_end = checked_end(start, end);
    if (!fetch_block(start, effective_end, ultrasound != nullptr, multimagnetic != nullptr,
                     hws != nullptr))
      throw_status(block_failure(start, effective_end), malformed_block());
    m_block_reply.convert(ultrasound, multimagnetic, second_mark, block_start, hws);
  }

  bool get_block(int start, int end, DataBlock& block, std::string* error, bool* transport,
                 bool* unreadable)
  {
    if (transport)
      *transport = false;
    if (unreadable)
      *unreadable = false;
    int32_t effective_end = 0;
    try {
      effective_end = checked_end(start, end);
      if (!fetch_block(start, effective_end, true, true, true)) {
        const std::string text =
            with_status(block_failure(start, effective_end), malformed_block());
        if (unreadable)
          *unreadable = true;
        if (error)
          *error = text;
        note_unreadable(start, text);
        return false;
      }
    } catch (const std::exception& e) {
      const bool is_transport = dynamic_cast<const TransportError*>(&e) != nullptr;
      if (transport)
        *transport = is_transport;
      if (error)
        *error = e.what();
      if (is_transport)
        std::cerr << e.what() << "\n";
      else
        note_refused(start, e.what());
      return false;
    }
    const std::string left_out = convert_block(start, effective_end, m_block_reply, block);
    if (error)
      *error = left_out;
    return true;
  }

  // Converts the reply into `block`, keeping the channels that can be read; the first time a
  // block loses channels, one line names them. Returns what was left out ("; " between channels),
  // empty when nothing was.
  std::string convert_block(int start, int32_t end, const BlockReply& reply, DataBlock& block)
  {
    std::vector<std::string> left_out;
    reply.convert_block(block, left_out);
    if (left_out.empty()) {
      note_whole(start);
      return {};
    }
    std::string text;
    for (const std::string& line : left_out)
      text += (text.empty() ? "" : "; ") + line;
    note_unreadable(start, fmt::format("Block [{}-{}]: {}", start, end, text));
    return text;
  }

  // A block the server answered but that could not be read, in whole or in part: counted, and
  // written on stderr once however often it is asked for again, until it loads whole.
  void note_unreadable(int start, const std::string& line)
  {
    m_refused.erase(start);
    if (!m_unreadable.insert(start).second)
      return;
    std::cerr << line << "\n";
    if (m_unreadable_listener)
      m_unreadable_listener(m_unreadable.size());
  }

  // A block the server refused: written on stderr once however often it is asked for again, until
  // it loads or is answered otherwise. It is no longer unreadable (the block cache counts the
  // refusals it keeps asking for).
  void note_refused(int start, const std::string& line)
  {
    forget_unreadable(start);
    if (m_refused.insert(start).second)
      std::cerr << line << "\n";
  }

  // A block that loaded whole.
  void note_whole(int start)
  {
    m_refused.erase(start);
    forget_unreadable(start);
  }

  void forget_unreadable(int start)
  {
    if (m_unreadable.erase(start) != 0 && m_unreadable_listener)
      m_unreadable_listener(m_unreadable.size());
  }

  size_t unreadable_blocks() const { return m_unreadable.size(); }
  void set_unreadable_listener(std::function<void(size_t)> listener)
  {
    m_unreadable_listener = std::move(listener);
  }

  std::vector<BlockOutcome> get_blocks(const std::vector<std::pair<int, int>>& ranges,
                                       std::vector<DataBlock>& blocks, int in_flight,
                                       bool stop_after_transport);
  std::unique_ptr<PendingBlocks> start_blocks(const std::vector<std::pair<int, int>>& ranges,
                                              int in_flight, bool stop_after_transport);
  std::vector<BlockOutcome> finish_blocks(std::unique_ptr<PendingBlocks> pending,
                                          std::vector<DataBlock>& blocks);

  void get_path_coords(std::map<int, std::optional<PathCoord>>& coords)
  {
    google::protobuf::Arena arena;
    auto* request = arena_message<qds::PathCoordRequest>(arena);
    auto* reply = arena_message<qds::PathCoordResponse>(arena);
    request->mutable_system_coords_mm()->Reserve(static_cast<int>(coords.size()));
    for (const auto& entry : coords)
      request->add_system_coords_mm(entry.first);
    send(&Stub::GetPathCoord, *request, *reply, kPathCoordFailure, m_deadlines.readout,
         RanOut::slow_reply);
    take_path_coords(*reply, coords);
  }

  std::unique_ptr<PendingCall> start_path_coords(const std::vector<int32_t>& coords,
                                                 std::function<void()> on_done)
  {
    // Nothing waits for it: it has the time a block has.
    return start(
        "GetPathCoord",
        [coords](const qds::DataHandle& handle) {
          qds::PathCoordRequest request;
          *request.mutable_handle() = handle;
          for (const int32_t coord : coords)
            request.add_system_coords_mm(coord);
          return bytes_of(request);
        },
        m_deadlines.block, kPathCoordFailure, std::move(on_done));
  }

  std::map<int, std::optional<PathCoord>> finish_path_coords(PendingCall& pending)
  {
    // Counted as any call, so that the server's answer after an outage is heard (the listener),
    // and the read-out asked again then.
    const auto reply =
        parsed<qds::PathCoordResponse>(finish(pending, kPathCoordFailure), kPathCoordFailure);
    std::map<int, std::optional<PathCoord>> coords;
    take_path_coords(reply, coords);
    return coords;
  }

  std::unique_ptr<PendingCall> start_gps_coords(std::optional<int> offset,
                                                std::function<void()> on_done)
  {
    return start(
        "GetGpsData",
        [offset](const qds::DataHandle& handle) {
          qds::GpsDataRequest request;
          *request.mutable_handle() = handle;
          if (offset)
            request.set_offset(*offset);
          return bytes_of(request);
        },
        m_deadlines.readout, kGpsFailure, std::move(on_done));
  }

  std::vector<GpsPoint> finish_gps_coords(PendingCall& pending)
  {
    const auto reply =
        parsed<qds::GpsDataResponse>(finish(pending, kGpsFailure, RanOut::slow_reply), kGpsFailure);
    return gps_points(reply);
  }

  void get_gps_coords(std::optional<int> offset, std::vector<GpsPoint>& points)
  {
    points.clear();
    google::protobuf::Arena arena;
    auto* request = arena_message<qds::GpsDataRequest>(arena);
    auto* reply = arena_message<qds::GpsDataResponse>(arena);
    if (offset)
      request->set_offset(*offset);
    send(&Stub::GetGpsData, *request, *reply, kGpsFailure, m_deadlines.readout, RanOut::slow_reply);
    points = gps_points(*reply);
  }

  void get_notebook(const NotebookCallback& callback, std::vector<std::string>* skipped)
  {
    qds::NotebookRequest request;
    std::string bytes;
    const std::string method = server_method("GetNotebook");
    const grpc::Status status = call(
        m_deadlines.notebook,
        [&](grpc::ClientContext& context) {
          *request.mutable_handle() = m_handle;
          return raw_unary_call(m_factory.channel(), method, context, request, bytes);
        },
        RanOut::slow_reply);
    // A notebook too large for its deadline is a notebook that cannot be read, not a server that
    // cannot be reached.
    if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
      throw std::runtime_error(with_status(kNotebookFailure, status));
    if (!status.ok())
      throw_status(kNotebookFailure, status);
    read_notebook(bytes, callback, skipped);
  }

  std::unique_ptr<PendingCall> start_notebook(std::function<void()> on_done)
  {
    return start(
        "GetNotebook",
        [](const qds::DataHandle& handle) {
          qds::NotebookRequest request;
          *request.mutable_handle() = handle;
          return bytes_of(request);
        },
        m_deadlines.notebook, kNotebookFailure, std::move(on_done));
  }

  void finish_notebook(PendingCall& pending, const NotebookCallback& callback,
                       std::vector<std::string>* skipped)
  {
    const AsyncRequest::Result result = taken(pending, RanOut::slow_reply);
    // As get_notebook: a notebook too large for its deadline is not a server out of reach.
    if (result.status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
      throw std::runtime_error(with_status(kNotebookFailure, result.status));
    if (!result.status.ok())
      throw_status(kNotebookFailure, result.status);
    read_notebook(result.reply, callback, skipped);
  }

  // Record by record: one that does not parse is left out and named, the others are read.
  static void read_notebook(const std::string& bytes, const NotebookCallback& callback,
                            std::vector<std::string>* skipped)
  {
    qds::NotebookRecord msg;
    int position = 0;
    const bool well_formed = for_each_entry(
        bytes, qds::NotebookResponse::kRecordsFieldNumber, [&](std::string_view entry) {
          ++position;
          if (!msg.ParseFromArray(entry.data(), static_cast<int>(entry.size()))) {
            if (skipped) {
              const auto id = varint_field(entry, qds::NotebookRecord::kIdFieldNumber);
              const std::string name =
                  id ? std::to_string(static_cast<int32_t>(*id)) : "#" + std::to_string(position);
              skipped->push_back("record " + name + ": " +
                                 unreadable_reason(entry, *qds::NotebookRecord::descriptor()));
            }
            return true;
          }
          NotebookRecord record;
          fetch_note_rec(msg, record);
          return callback(record);
        });
    if (!well_formed)
      throw std::runtime_error("Failed to get Notebook\nthe reply is not a well-formed message");
  }

  NotebookRecord save_note_record(const NotebookRecord& record)
  {
    google::protobuf::Arena arena;
    auto* request = arena_message<qds::UpdateNotebookRecordsRequest>(arena);
    auto* reply = arena_message<qds::NotebookResponse>(arena);
    save_note_rec(record, *request->add_records());
    send(&Stub::UpdateNotebookRecords, *request, *reply, kSaveFailure, m_deadlines.call);
    return stored_record(*reply);
  }

  std::unique_ptr<PendingCall> start_save_note_record(const NotebookRecord& record,
                                                      std::function<void()> on_done)
  {
    return start(
        "UpdateNotebookRecords",
        [record](const qds::DataHandle& handle) {
          qds::UpdateNotebookRecordsRequest request;
          *request.mutable_handle() = handle;
          save_note_rec(record, *request.add_records());
          return bytes_of(request);
        },
        m_deadlines.call, kSaveFailure, std::move(on_done));
  }

  NotebookRecord finish_save_note_record(PendingCall& pending)
  {
    return stored_record(
        parsed<qds::NotebookResponse>(finish(pending, kSaveFailure), kSaveFailure));
  }

  // The one record a save's reply holds.
  static NotebookRecord stored_record(const qds::NotebookResponse& reply)
  {
    std::vector<NotebookRecord> saved;
    for (const auto& msg : reply.records()) {
      NotebookRecord& out = saved.emplace_back();
      fetch_note_rec(msg, out);
    }
    if (saved.size() != 1)
      throw UnconfirmedSave("Failed to save notebook record");
    // A record's id is 0 or more; a negative one would be kept under an id the server never gave
    // it (a new record's own -1, say), and a retry would store the record a second time.
    if (saved.front().id < 0)
      throw UnconfirmedSave("Failed to save Notebook\nUpdateNotebookRecords answered the id " +
                            std::to_string(saved.front().id) + ", which is no record's id");
    return std::move(saved.front());
  }

  void remove_note_records(const std::vector<int>& ids)
  {
    qds::RemoveNotebookRecordsRequest request;
    for (const int id : ids)
      request.add_ids(id);
    google::protobuf::Empty reply;
    send(&Stub::RemoveNotebookRecords, request, reply, kRemoveFailure, m_deadlines.call);
  }

  std::unique_ptr<PendingCall> start_remove_note_record(int id, std::function<void()> on_done)
  {
    return start(
        "RemoveNotebookRecords",
        [id](const qds::DataHandle& handle) {
          qds::RemoveNotebookRecordsRequest request;
          *request.mutable_handle() = handle;
          request.add_ids(id);
          return bytes_of(request);
        },
        m_deadlines.call, kRemoveFailure, std::move(on_done));
  }

  void finish_remove_note_record(PendingCall& pending) { finish(pending, kRemoveFailure); }

  std::vector<VideoChannelDescription> open_video()
  {
    qds::VideoChannelsDesc reply;
    send(&Stub::GetVideoChannelsDesc, m_handle, reply, kVideoChannelsFailure, m_deadlines.call);
    return video_channels(reply);
  }

  std::unique_ptr<PendingCall> start_video_channels(std::function<void()> on_done)
  {
    return start(
        "GetVideoChannelsDesc", [](const qds::DataHandle& handle) { return bytes_of(handle); },
        m_deadlines.call, kVideoChannelsFailure, std::move(on_done));
  }

  std::vector<VideoChannelDescription> finish_video_channels(PendingCall& pending)
  {
    return video_channels(parsed<qds::VideoChannelsDesc>(finish(pending, kVideoChannelsFailure),
                                                         kVideoChannelsFailure));
  }

  static std::vector<VideoChannelDescription> video_channels(const qds::VideoChannelsDesc& reply)
  {
    std::vector<VideoChannelDescription> result;
    result.reserve(reply.channels_size());
    for (const auto& ch : reply.channels()) {
      result.push_back({ch.name(), ch.readable_name()});
      make_shown(result.back().readable_name);
    }
    return result;
  }

  void get_frames(unsigned long long num, int from_mm, std::optional<int> to_mm, int max_frames,
                  const FrameCallback& callback)
  {
    qds::VideoFrameRequest request;
    request.set_num(static_cast<uint32_t>(num));
    request.set_from_mm(from_mm);
    if (to_mm)
      request.set_to_mm(*to_mm);
    request.set_max_frames(static_cast<uint32_t>(max_frames));
    const auto status = call(m_deadlines.block, [&](grpc::ClientContext& context) {
      *request.mutable_handle() = m_handle;
      auto reader = m_stub->GetVideoFrames(&context, request);
      return read_frames(*reader, context, callback);
    });
    if (!status.ok())
      throw_status("Failed to get video frames", status);
  }

  std::unique_ptr<QuorvexData::VideoCall> video_call(unsigned long long num, int from_mm,
                                                     std::optional<int> to_mm, int max_frames);

  bool answering() const { return m_watch.answering(); }
  bool poll_server() { return m_watch.poll(*m_stub, m_handle, m_deadlines.call); }
  void set_answer_listener(std::function<void(bool)> listener)
  {
    m_watch.set_listener(std::move(listener));
  }
  void set_retry_pause(std::chrono::milliseconds pause) { m_pause = pause; }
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

  class Batch;

private:
  // Declared first: the calls of the opening (the constructor's own) are cancelled through it.
  std::shared_ptr<CallCancel> m_cancel;

  StubFactory m_factory;
  std::unique_ptr<qds::QuorvexDataServer::Stub> m_stub;
  std::filesystem::path m_psp_path;
  Deadlines m_deadlines;
  // Declared after the stub: a probe still waiting is cancelled before the stub goes.
  ServerWatch m_watch;
  std::chrono::milliseconds m_pause{0};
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

// The state of one batch of GetData requests: sent through gRPC's callback interface, whose
// threads only put each ended call in the batch's inbox and tell the client's block listener; the
// thread that runs the batch takes the inbox, reads the replies and sends the next requests.
// Sending the first requests (start) and taking the replies (run) are apart, so the server can
// work on the requests while the caller does something else.
//
// A call ends for want of an answer (the idle deadline) only when no GetData reply of the client
// has come for batch_idle since it was sent: a slow server that keeps answering keeps every call
// going, however long each takes, so that no block is asked for twice. An alarm tells the
// listener when the next call would run out, so that a caller that waits for no event still
// takes the failure.
class QuorvexData::Impl::Batch : public QuorvexData::PendingBlocks
{
public:
  Batch(Impl& impl, const std::vector<std::pair<int, int>>& ranges, int in_flight,
        bool stop_after_transport)
      : m_impl(impl), m_ranges(ranges), m_limit(static_cast<size_t>(std::max(in_flight, 1))),
        m_stop_after_transport(stop_after_transport), m_blocks(ranges.size()),
        m_outcomes(ranges.size(), BlockOutcome::skipped), m_ends(ranges.size(), 0),
        m_idle_text(fmt::format("{}: no reply within {} ms",
                                static_cast<int>(grpc::StatusCode::DEADLINE_EXCEEDED),
                                impl.m_deadlines.batch_idle.count()))
  {
    // The slots of earlier batches are used again.
    m_calls.swap(impl.m_block_calls);
  }

  // Cancels every call still in flight and the alarm, and waits until their callbacks have
  // returned (also on a throw); hands the slots back for the next batch.
  ~Batch() override
  {
    for (auto& call : m_calls)
      if (call->context)
        call->context->TryCancel();
    if (m_alarm)
      m_alarm->Cancel();
    m_impl.m_blocks_in_flight -= m_active;
    {
      std::unique_lock lock(m_mutex);
      m_ended.wait(lock, [this] { return m_outstanding == 0; });
    }
    m_alarm.reset();
    for (auto& call : m_calls)
      call->context.reset();
    if (m_impl.m_block_calls.empty())
      m_impl.m_block_calls.swap(m_calls);
  }

  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Sends the first requests; while the server watch holds calls back nothing is sent and the
  // blocks fail at once.
  void start()
  {
    if (m_impl.m_watch.hold_back(m_impl.m_pause)) {
      // The server ran out a deadline a moment ago: nothing is sent, the first block says why.
      const size_t n = m_ranges.size();
      if (const size_t first = next_sendable(); first < n) {
        fail(first,
             with_status(block_failure(m_ranges[first].first, m_ends[first]), not_answering()),
             true);
        m_next = first + 1;
      }
      for (; !m_stop_after_transport && m_next < n; ++m_next)
        m_outcomes[m_next] = BlockOutcome::unreachable;
      m_next = n;
      return;
    }
    // Unless the channel is connected, the first request goes alone: a server that cannot be
    // reached costs one failed request, as it does a single load, and the rest follow once it
    // has answered. So, too, while GetData goes unanswered: a server that takes GetData and
    // answers none costs one request per batch, not one per block.
    fill(m_impl.m_factory.connected() && !m_impl.m_watch.blocks_unanswered() ? m_limit : 1);
  }

  // Takes the replies and sends the next requests until every block is done.
  void run() { run_until(std::nullopt); }

  // The same until every block is done or `until` has passed, whichever comes first; what is still
  // in flight then stays in flight (the alarm tells the listener when it would run out). True
  // when every block is done.
  bool run_until(std::optional<std::chrono::system_clock::time_point> until)
  {
    // A clock handed in moves only when its owner moves it: it is looked at again this often.
    constexpr auto kHandedClockLook = std::chrono::milliseconds(20);
    while (m_active > 0) {
      std::vector<BlockCall*> ended;
      {
        std::unique_lock lock(m_mutex);
        if (m_inbox.empty()) {
          std::optional<std::chrono::system_clock::time_point> wake = until;
          if (const auto idle = next_idle_end()) {
            auto left =
                std::max(*idle - m_impl.batch_now(), std::chrono::steady_clock::duration{0});
            if (m_impl.batch_clock_held())
              left = std::min<std::chrono::steady_clock::duration>(left, kHandedClockLook);
            const auto at = std::chrono::system_clock::now() +
                            std::chrono::duration_cast<std::chrono::system_clock::duration>(left);
            wake = wake ? std::min(*wake, at) : at;
          }
          const auto arrived = [this] { return !m_inbox.empty(); };
          if (wake)
            m_arrived.wait_until(lock, *wake, arrived);
          else
            m_arrived.wait(lock, arrived);
        }
        ended.swap(m_inbox);
        if (m_alarm_rang) {
          m_alarm_rang = false;
          m_alarm_set = false;
        }
      }
      for (BlockCall* call : ended) {
        if (call->idle_cancelled) {
          call->context.reset();  // counted as ended when it was cancelled
          continue;
        }
        --m_active;
        --m_impl.m_blocks_in_flight;
        m_impl.m_block_heard = m_impl.batch_now();
        take_reply(*call);
      }
      if (!ended.empty() || end_idle_calls())
        continue;
      if (until && std::chrono::system_clock::now() >= *until) {
        set_alarm();
        return false;
      }
    }
    return true;
  }

  // The blocks and how each went, once run has returned.
  std::vector<BlockOutcome> take(std::vector<DataBlock>& blocks)
  {
    blocks = std::move(m_blocks);
    return std::move(m_outcomes);
  }

  bool done() const { return m_active == 0; }

  // The blocks done since the last call (all that are left once the batch is done, those never
  // sent as `skipped`).
  std::vector<DoneBlock> take_done()
  {
    std::vector<DoneBlock> done;
    m_handed.resize(m_ranges.size(), false);
    for (size_t i = 0; i < m_ranges.size(); ++i) {
      if (m_handed[i] || (m_outcomes[i] == BlockOutcome::skipped && m_active > 0))
        continue;
      m_handed[i] = true;
      done.push_back({i, m_outcomes[i], std::move(m_blocks[i])});
    }
    return done;
  }

private:
  // A failure is reported as the single load reports it: its text on stderr.
  void fail(size_t index, const std::string& text, bool transport)
  {
    if (transport)
      std::cerr << text << "\n";
    else
      m_impl.note_refused(m_ranges[index].first, text);
    m_outcomes[index] = transport ? BlockOutcome::unreachable : BlockOutcome::refused;
  }

  // When `call` runs out: batch_idle after it was sent or after the client's last GetData reply,
  // whichever is later.
  std::chrono::steady_clock::time_point idle_end(const BlockCall& call) const
  {
    return std::max(call.sent, m_impl.m_block_heard) + m_impl.m_deadlines.batch_idle;
  }

  // When the first call still waiting runs out; none when none waits.
  std::optional<std::chrono::steady_clock::time_point> next_idle_end() const
  {
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const auto& call : m_calls)
      if (call->context && !call->idle_cancelled)
        first = first ? std::min(*first, idle_end(*call)) : idle_end(*call);
    return first;
  }

  // Cancels the calls that ran out: the server took them and answers no GetData. They end now as
  // unanswered blocks, named on one line (their callbacks only give their slots back); nothing
  // more is sent. True when it cancelled any.
  bool end_idle_calls()
  {
    const auto now = m_impl.batch_now();
    size_t count = 0;
    int32_t first = std::numeric_limits<int32_t>::max();
    int32_t last = std::numeric_limits<int32_t>::min();
    for (auto& call : m_calls)
      if (call->context && !call->idle_cancelled && idle_end(*call) <= now) {
        call->idle_cancelled = true;
        call->context->TryCancel();
        m_outcomes[call->index] = BlockOutcome::unanswered;
        --m_active;
        --m_impl.m_blocks_in_flight;
        ++count;
        first = std::min(first, m_ranges[call->index].first);
        last = std::max(last, m_ends[call->index]);
      }
    if (count == 0)
      return false;
    m_stopped = true;
    m_impl.m_watch.note(grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, m_idle_text));
    m_impl.m_watch.note_blocks_unanswered();
    std::cerr << fmt::format("Failed to get {} block{} from [{}-{}]: {}\n", count,
                             count == 1 ? "" : "s", first, last, m_idle_text);
    return true;
  }

  // Has the listener told when the first call still waiting would run out (on the batch clock
  // read as the system's); one alarm at a time.
  void set_alarm()
  {
    const auto idle = next_idle_end();
    if (!idle || m_alarm_set)
      return;
    const auto left = std::max(*idle - m_impl.batch_now(), std::chrono::steady_clock::duration{0});
    m_alarm = std::make_unique<grpc::Alarm>();
    m_alarm_set = true;
    {
      const std::lock_guard lock(m_mutex);
      ++m_outstanding;
    }
    m_alarm->Set(std::chrono::system_clock::now() +
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(left),
                 [this](bool) {
                   {
                     const std::lock_guard lock(m_mutex);
                     m_alarm_rang = true;
                   }
                   (*m_notifier)();
                   const std::lock_guard lock(m_mutex);
                   --m_outstanding;
                   m_ended.notify_all();
                 });
  }

  // Called on a thread of gRPC's when a call has ended.
  void ended(BlockCall& call, grpc::Status status)
  {
    {
      const std::lock_guard lock(m_mutex);
      call.status = std::move(status);
      m_inbox.push_back(&call);
    }
    m_arrived.notify_all();
    (*m_notifier)();
    const std::lock_guard lock(m_mutex);
    --m_outstanding;
    m_ended.notify_all();
  }

  // No deadline per request: a request ends for want of an answer only when the client has heard
  // no GetData reply for batch_idle (end_idle_calls), so a long batch that keeps getting replies
  // is never cut short.
  void send(BlockCall& call)
  {
    call.context = std::make_unique<grpc::ClientContext>();
    call.handle_id = m_impl.m_handle.id();
    call.sent = m_impl.batch_now();
    *call.request.mutable_handle() = m_impl.m_handle;
    grpc::Slice bytes(call.request.SerializeAsString());
    call.request_bytes = grpc::ByteBuffer(&bytes, 1);
    {
      const std::lock_guard lock(m_mutex);
      ++m_outstanding;
    }
    ++m_active;
    ++m_impl.m_blocks_in_flight;
    m_generic.UnaryCall(call.context.get(), get_data_method(), grpc::StubOptions(),
                        &call.request_bytes, &call.reply,
                        [this, &call](grpc::Status status) { ended(call, std::move(status)); });
  }

  void start_call(BlockCall& call, size_t index)
  {
    call.index = index;
    call.retried = false;
    call.idle_cancelled = false;
    call.reply.Clear();
    fill_request(m_ranges[index].first, m_ends[index], true, true, true, call.request);
    send(call);
  }

  // The next block that can be sent, or n; a block whose end cannot be formed fails at once.
  size_t next_sendable()
  {
    const size_t n = m_ranges.size();
    while (m_next < n) {
      try {
        m_ends[m_next] = checked_end(m_ranges[m_next].first, m_ranges[m_next].second);
        return m_next;
      } catch (const std::exception& e) {
        fail(m_next++, e.what(), false);
      }
    }
    return n;
  }

  void fill(size_t most)
  {
    while (!m_stopped && m_active < most && next_sendable() < m_ranges.size()) {
      BlockCall* idle = nullptr;
      for (auto& call : m_calls)
        if (!call->context)
          idle = call.get();
      if (!idle) {
        m_calls.push_back(std::make_unique<BlockCall>());
        idle = m_calls.back().get();
      }
      start_call(*idle, m_next++);
    }
  }

  void take_reply(BlockCall& call)
  {
    call.context.reset();
    const size_t index = call.index;
    m_impl.m_watch.note_block(call.status);
    if (is_stale_handle(call.status) && !call.retried &&
        m_impl.m_blocks_refused_on != call.handle_id) {
      // The server dropped the recording: reopen it once (unless a call answered before this one
      // already did) and send this request again on the new handle.
      bool reopened = true;
      if (call.handle_id == m_impl.m_handle.id() || m_impl.m_handle.id() == 0) {
        m_impl.m_handle.set_id(0);
        try {
          m_impl.open();
        } catch (const std::exception& e) {
          fail(index, e.what(), dynamic_cast<const TransportError*>(&e) != nullptr);
          reopened = false;
        }
      }
      if (reopened) {
        call.retried = true;
        call.reply.Clear();
        send(call);
        return;
      }
    } else if (!call.status.ok()) {
      if (call.retried && is_stale_handle(call.status))
        m_impl.m_blocks_refused_on = call.handle_id;
      const bool transport =
          QuorvexData::is_transport_failure(static_cast<int>(call.status.error_code()));
      fail(index, with_status(block_failure(m_ranges[index].first, m_ends[index]), call.status),
           transport);
    } else {
      DataBlock& block = m_blocks[index];
      BlockReply& reply = m_impl.m_block_reply;
      // Read where gRPC received it, slice by slice.
      auto& slices = m_impl.m_reply_slices;
      auto& pieces = m_impl.m_reply_pieces;
      slices.clear();
      pieces.clear();
      bool well_formed = call.reply.Dump(&slices).ok();
      for (const grpc::Slice& slice : slices)
        pieces.emplace_back(reinterpret_cast<const char*>(slice.begin()), slice.size());
      well_formed = well_formed && reply.parse(pieces);
      slices.clear();
      call.reply.Clear();
      if (!well_formed) {
        m_outcomes[index] = BlockOutcome::unreadable;
        m_impl.note_unreadable(
            m_ranges[index].first,
            with_status(block_failure(m_ranges[index].first, m_ends[index]), malformed_block()));
      } else {
        m_impl.convert_block(m_ranges[index].first, m_ends[index], reply, block);
        m_outcomes[index] = BlockOutcome::loaded;
      }
    }
    if (m_stop_after_transport && m_outcomes[index] == BlockOutcome::unreachable)
      m_stopped = true;
    fill(m_limit);
  }

  Impl& m_impl;
  std::vector<std::pair<int, int>> m_ranges;
  size_t m_limit;
  bool m_stop_after_transport;
  std::vector<DataBlock> m_blocks;
  std::vector<BlockOutcome> m_outcomes;
  std::vector<int32_t> m_ends;
  std::string m_idle_text;
  grpc::GenericStub m_generic{m_impl.m_factory.channel()};
  std::shared_ptr<BlockNotifier> m_notifier = m_impl.m_block_notifier;
  std::vector<std::unique_ptr<BlockCall>> m_calls;
  // Shared with gRPC's threads: the calls that ended and are not yet taken, the callbacks that
  // have not returned yet (calls and the alarm), and whether the alarm rang.
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::condition_variable m_ended;
  std::vector<BlockCall*> m_inbox;
  size_t m_outstanding = 0;
  bool m_alarm_rang = false;
  std::unique_ptr<grpc::Alarm> m_alarm;
  bool m_alarm_set = false;
  size_t m_active = 0;
  size_t m_next = 0;
  bool m_stopped = false;
  std::vector<bool> m_handed;  // blocks handed out by take_done
};

std::vector<QuorvexData::BlockOutcome>
QuorvexData::Impl::get_blocks(const std::vector<std::pair<int, int>>& ranges,
                              std::vector<DataBlock>& blocks, int in_flight,
                              bool stop_after_transport)
{
  Batch batch(*this, ranges, in_flight, stop_after_transport);
  batch.start();
  batch.run();
  return batch.take(blocks);
}

std::unique_ptr<QuorvexData::PendingBlocks>
QuorvexData::Impl::start_blocks(const std::vector<std::pair<int, int>>& ranges, int in_flight,
                                bool stop_after_transport)
{
  auto batch = std::make_unique<Batch>(*this, ranges, in_flight, stop_after_transport);
  batch->start();
  return batch;
}

std::vector<QuorvexData::BlockOutcome>
QuorvexData::Impl::finish_blocks(std::unique_ptr<PendingBlocks> pending,
                                 std::vector<DataBlock>& blocks)
{
  auto& batch = static_cast<Batch&>(*pending);
  batch.run();
  return batch.take(blocks);
}

std::vector<QuorvexData::DoneBlock>
QuorvexData::advance_blocks(PendingBlocks& pending, std::optional<std::chrono::milliseconds> most)
{
  auto& batch = static_cast<Impl::Batch&>(pending);
  std::optional<std::chrono::system_clock::time_point> until;
  if (most)
    until = std::chrono::system_clock::now() + *most;
  // A look at what has come already waits for nothing.
  if (!most)
    note_blocking_call("GetData");
  else if (most->count() > 0)
    note_blocking_call("GetData within a budget");
  batch.run_until(until);
  return batch.take_done();
}

bool QuorvexData::blocks_done(const PendingBlocks& pending)
{
  return static_cast<const Impl::Batch&>(pending).done();
}

QuorvexData::QuorvexData(const std::filesystem::path& psp_path, const std::string& host, int port,
                         const Deadlines& deadlines, std::shared_ptr<CallCancel> cancel)
{
  std::string address = host;
  if (address.empty())
    address = remote_path2address(psp_path);
  m_impl = std::make_unique<Impl>(address, port, psp_path, deadlines, std::move(cancel));
  m_impl->open();
}

QuorvexData::~QuorvexData() = default;

std::unique_ptr<PendingCall> QuorvexData::start_close(std::function<void()> on_done)
{
  try {
    return m_impl->start_close(std::move(on_done));
  } catch (...) {
    // As the destructor: a closing that cannot be sent is the server's to forget.
    return nullptr;
  }
}

void QuorvexData::fetch_info(DataInfo& info, std::vector<std::string>* replaced,
                             std::vector<std::string>* shortened)
{
  note_blocking_call("GetDataInfo");
  m_impl->fetch_info(info, replaced, shortened);
}

void QuorvexData::fetch_coords(DataRange& range)
{
  note_blocking_call("GetDataRange");
  m_impl->fetch_coords(range);
}

void QuorvexData::get_block(int start, int end, Ultrasound* ultrasound,
                            Multimagnetic* multimagnetic, SecondMark* second_mark, int* block_start,
                            BlockHWS* hws)
{
  note_blocking_call("GetData");
  m_impl->get_block(start, end, ultrasound, multimagnetic, second_mark, block_start, hws);
}

bool QuorvexData::get_block(int start, int end, DataBlock& block, std::string* error,
                            bool* transport, bool* unreadable)
{
  note_blocking_call("GetData");
  return m_impl->get_block(start, end, block, error, transport, unreadable);
}

size_t QuorvexData::unreadable_blocks() const
{
  return m_impl->unreadable_blocks();
}

void QuorvexData::set_unreadable_listener(std::function<void(size_t count)> listener)
{
  m_impl->set_unreadable_listener(std::move(listener));
}

std::vector<QuorvexData::BlockOutcome>
QuorvexData::get_blocks(const std::vector<std::pair<int, int>>& ranges,
                        std::vector<DataBlock>& blocks, int in_flight, bool stop_after_transport)
{
  note_blocking_call("GetData");
  return m_impl->get_blocks(ranges, blocks, in_flight, stop_after_transport);
}

std::unique_ptr<QuorvexData::PendingBlocks>
QuorvexData::start_blocks(const std::vector<std::pair<int, int>>& ranges, int in_flight,
                          bool stop_after_transport)
{
  return m_impl->start_blocks(ranges, in_flight, stop_after_transport);
}

std::vector<QuorvexData::BlockOutcome>
QuorvexData::finish_blocks(std::unique_ptr<PendingBlocks> pending, std::vector<DataBlock>& blocks)
{
  note_blocking_call("GetData");
  return m_impl->finish_blocks(std::move(pending), blocks);
}

std::unique_ptr<PendingCall> QuorvexData::start_range(std::function<void()> on_done)
{
  return m_impl->start_range(std::move(on_done));
}

DataRange QuorvexData::finish_range(PendingCall& pending)
{
  return m_impl->finish_range(pending);
}

void CallCancel::cancel()
{
  const std::lock_guard lock(m_mutex);
  m_cancelled = true;
  if (m_context)
    m_context->TryCancel();
}

bool CallCancel::cancelled() const
{
  const std::lock_guard lock(m_mutex);
  return m_cancelled;
}

CallCancel::Scope::Scope(CallCancel& cancel, grpc::ClientContext& context) : m_cancel(cancel)
{
  const std::lock_guard lock(m_cancel.m_mutex);
  m_cancel.m_context = &context;
  if (m_cancel.m_cancelled)
    context.TryCancel();
}

CallCancel::Scope::~Scope()
{
  const std::lock_guard lock(m_cancel.m_mutex);
  m_cancel.m_context = nullptr;
}

void QuorvexData::get_path_coords(std::map<int, std::optional<PathCoord>>& coords)
{
  note_blocking_call("GetPathCoord");
  m_impl->get_path_coords(coords);
}

std::unique_ptr<PendingCall> QuorvexData::start_path_coords(const std::vector<int32_t>& coords,
                                                            std::function<void()> on_done)
{
  return m_impl->start_path_coords(coords, std::move(on_done));
}

std::map<int, std::optional<PathCoord>> QuorvexData::finish_path_coords(PendingCall& pending)
{
  return m_impl->finish_path_coords(pending);
}

std::unique_ptr<PendingCall> QuorvexData::start_gps_coords(std::optional<int> offset,
                                                           std::function<void()> on_done)
{
  return m_impl->start_gps_coords(offset, std::move(on_done));
}

std::vector<GpsPoint> QuorvexData::finish_gps_coords(PendingCall& pending)
{
  return m_impl->finish_gps_coords(pending);
}

std::unique_ptr<PendingCall> QuorvexData::start_notebook(std::function<void()> on_done)
{
  return m_impl->start_notebook(std::move(on_done));
}

void QuorvexData::finish_notebook(PendingCall& pending, const NotebookCallback& callback,
                                  std::vector<std::string>* skipped)
{
  m_impl->finish_notebook(pending, callback, skipped);
}

std::unique_ptr<PendingCall> QuorvexData::start_save_note_record(const NotebookRecord& record,
                                                                 std::function<void()> on_done)
{
  return m_impl->start_save_note_record(record, std::move(on_done));
}

NotebookRecord QuorvexData::finish_save_note_record(PendingCall& pending)
{
  return m_impl->finish_save_note_record(pending);
}

std::unique_ptr<PendingCall> QuorvexData::start_remove_note_record(int id,
                                                                   std::function<void()> on_done)
{
  return m_impl->start_remove_note_record(id, std::move(on_done));
}

void QuorvexData::finish_remove_note_record(PendingCall& pending)
{
  m_impl->finish_remove_note_record(pending);
}

std::unique_ptr<PendingCall> QuorvexData::start_video_channels(std::function<void()> on_done)
{
  return m_impl->start_video_channels(std::move(on_done));
}

std::vector<VideoChannelDescription> QuorvexData::finish_video_channels(PendingCall& pending)
{
  return m_impl->finish_video_channels(pending);
}

void QuorvexData::get_gps_coords(std::optional<int> offset, std::vector<GpsPoint>& points)
{
  note_blocking_call("GetGpsData");
  m_impl->get_gps_coords(offset, points);
}

void QuorvexData::get_notebook(const NotebookCallback& callback, std::vector<std::string>* skipped)
{
  note_blocking_call("GetNotebook");
  m_impl->get_notebook(callback, skipped);
}

bool QuorvexData::answering() const
{
  return m_impl->answering();
}

bool QuorvexData::poll_server()
{
  return m_impl->poll_server();
}

void QuorvexData::set_answer_listener(std::function<void(bool answering)> listener)
{
  m_impl->set_answer_listener(std::move(listener));
}

void QuorvexData::set_retry_pause(std::chrono::milliseconds pause)
{
  m_impl->set_retry_pause(pause);
}

void QuorvexData::set_clock(std::function<std::chrono::steady_clock::time_point()> clock)
{
  m_impl->set_clock(std::move(clock));
}

void QuorvexData::set_batch_clock(std::function<std::chrono::steady_clock::time_point()> clock)
{
  m_impl->set_batch_clock(std::move(clock));
}

size_t QuorvexData::blocks_in_flight() const
{
  return m_impl->blocks_in_flight();
}

void QuorvexData::set_block_listener(std::function<void()> listener)
{
  m_impl->set_block_listener(std::move(listener));
}

void QuorvexData::set_deadlines(const Deadlines& deadlines)
{
  m_impl->set_deadlines(deadlines);
}

NotebookRecord QuorvexData::save_note_record(const NotebookRecord& record)
{
  note_blocking_call("UpdateNotebookRecords");
  return m_impl->save_note_record(record);
}

void QuorvexData::remove_note_record(int id)
{
  note_blocking_call("RemoveNotebookRecords");
  m_impl->remove_note_records({id});
}

std::vector<VideoChannelDescription> QuorvexData::open_video()
{
  note_blocking_call("GetVideoChannelsDesc");
  return m_impl->open_video();
}

void QuorvexData::get_frames(unsigned long long num, int from_mm, std::optional<int> to_mm,
                             int max_frames, const FrameCallback& callback)
{
  note_blocking_call("GetVideoFrames");
  m_impl->get_frames(num, from_mm, to_mm, max_frames, callback);
}

struct QuorvexData::VideoCall::State
{
  std::unique_ptr<qds::QuorvexDataServer::Stub> stub;
  qds::VideoFrameRequest request;
  std::optional<grpc::Status> refused;  // failed before anything was sent
  // Keeps a cancel that comes before the stream starts (ClientContext::TryCancel before the call
  // is made cancels it as it is made), and cancels one that started, on any thread.
  grpc::ClientContext context;
  std::atomic<bool> cancelled = false;
  std::atomic<bool> ran = false;
};

QuorvexData::VideoCall::VideoCall(std::unique_ptr<State> state) : m_state(std::move(state)) {}

QuorvexData::VideoCall::~VideoCall() = default;

void QuorvexData::VideoCall::cancel()
{
  // No lock: the stream's start waits while the channel connects, and a cancel must not wait
  // for it.
  m_state->cancelled = true;
  m_state->context.TryCancel();
}

void QuorvexData::VideoCall::run(const FrameCallback& callback)
{
  State& state = *m_state;
  const auto fail = [](const grpc::Status& status) {
    throw_status("Failed to get video frames", status);
  };
  if (state.refused)
    fail(*state.refused);
  if (state.ran.exchange(true) || state.cancelled)
    fail(grpc::Status(grpc::StatusCode::CANCELLED, "cancelled"));
  // A cancel from now on, before the stream is made as well, ends it (the context keeps it).
  const std::unique_ptr<grpc::ClientReader<qds::VideoFrameResponse>> reader =
      state.stub->GetVideoFrames(&state.context, state.request);
  const grpc::Status finished = read_frames(*reader, state.context, callback);
  if (!finished.ok())
    fail(finished);
}

std::unique_ptr<QuorvexData::VideoCall> QuorvexData::Impl::video_call(unsigned long long num,
                                                                      int from_mm,
                                                                      std::optional<int> to_mm,
                                                                      int max_frames)
{
  auto state = std::make_unique<VideoCall::State>();
  state->stub = m_factory.new_stub();
  qds::VideoFrameRequest& request = state->request;
  *request.mutable_handle() = m_handle;
  request.set_num(static_cast<uint32_t>(num));
  request.set_from_mm(from_mm);
  if (to_mm)
    request.set_to_mm(*to_mm);
  request.set_max_frames(static_cast<uint32_t>(max_frames));
  set_deadline(state->context, m_deadlines.block);
  if (m_watch.hold_back(m_pause))
    state->refused = not_answering();
  return std::make_unique<VideoCall>(std::move(state));
}

std::unique_ptr<QuorvexData::VideoCall> QuorvexData::video_call(unsigned long long num, int from_mm,
                                                                std::optional<int> to_mm,
                                                                int max_frames)
{
  return m_impl->video_call(num, from_mm, to_mm, max_frames);
}

namespace {

// Asks the server at host:port for the recordings it knows, within `deadline`, and takes the
// reply as bytes; throws when no channel can be made (a port outside 1..65535 as well).
grpc::Status request_known_data(const std::string& host, int port,
                                std::chrono::milliseconds deadline, std::string& reply)
{
  note_blocking_call("GetKnownData");
  StubFactory factory(host, port);
  if (!factory.channel())
    throw std::runtime_error("Failed to create stub");
  grpc::ClientContext context;
  set_deadline(context, deadline);
  return raw_unary_call(factory.channel(), server_method("GetKnownData"), context,
                        google::protobuf::Empty(), reply);
}

// Hands each entry of a known-data reply to `entry` as a message, or, when it does not parse (a
// text that is not valid UTF-8), its description "recording <n>: <why>" to `unreadable`. Throws
// when the reply is not a well-formed message.
void read_known_data(const std::string& bytes,
                     const std::function<void(const qds::DataInfo&)>& entry,
                     const std::function<void(const std::string&)>& unreadable)
{
  qds::DataInfo msg;
  int position = 0;
  const bool well_formed =
      for_each_entry(bytes, qds::KnownDataList::kItemsFieldNumber, [&](std::string_view item) {
        ++position;
        if (msg.ParseFromArray(item.data(), static_cast<int>(item.size())))
          entry(msg);
        else
          unreadable("recording " + std::to_string(position) + ": " +
                     unreadable_reason(item, *qds::DataInfo::descriptor()));
        return true;
      });
  if (!well_formed)
    throw std::runtime_error("Failed to get known data: the reply is not a well-formed message");
}

}  // namespace

void QuorvexData::get_known_data(const std::string& host, int port, std::vector<DataInfo>& result,
                                 std::chrono::milliseconds deadline)
{
  std::string bytes;
  const grpc::Status status = request_known_data(host, port, deadline, bytes);
  if (!status.ok()) {
    // A line of its own, named as every failure of the client is.
    std::cerr << "Failed to get known data: " << status2stream(status) << '\n';
    return;
  }
  read_known_data(
      bytes,
      [&](const qds::DataInfo& item) {
        DataInfo info;
        fetch_data_info(item, info);
        make_shown(info, nullptr);
        result.push_back(std::move(info));
      },
      [](const std::string& why) { throw std::runtime_error(why); });
}

bool QuorvexData::is_transport_failure(int grpc_status_code)
{
  switch (static_cast<grpc::StatusCode>(grpc_status_code)) {
  case grpc::StatusCode::UNAVAILABLE:
  case grpc::StatusCode::CANCELLED:
  case grpc::StatusCode::DEADLINE_EXCEEDED:
    return true;
  default:
    return false;
  }
}

QuorvexData::KnownDataStatus QuorvexData::get_known_data(const std::string& host, int port,
                                                         std::vector<DataInfo>& result,
                                                         std::nothrow_t,
                                                         std::chrono::milliseconds deadline)
{
  KnownDataStatus out;
  const auto skip = [&](const std::string& why) {
    if (out.skipped++ == 0)
      out.skip_error = why;
  };
  try {
    std::string bytes;
    const grpc::Status status = request_known_data(host, port, deadline, bytes);
    if (!status.ok()) {
      out.error = "Failed to get known data: " + status2stream(status);
      return out;
    }
    read_known_data(
        bytes,
        [&](const qds::DataInfo& item) {
          DataInfo info;
          try {
            fetch_data_info(item, info);
            make_shown(info, nullptr);
          } catch (const std::exception& e) {
            skip(e.what());
            return;
          }
          result.push_back(std::move(info));
        },
        skip);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace quorvex_data_lib
