// The client's connection: opening and closing the recording, the calls' watch of the server
// (note) and their cancel (CallCancel), and the requests started without waiting (start, taken,
// finish). How a waiting call is sent and its stale handle reopened is Impl::call (client_impl.h).

#include "quorvex_data_lib/client_impl.h"

#include "quorvex_data_lib/blocking_calls.h"
#include "quorvex_data_lib/raw_reply.h"
#include "quorvex_data_lib/utf8.h"
#include "utils/utf8_path.h"

#include <google/protobuf/empty.pb.h>
#include <grpcpp/client_context.h>

#include <fmt/format.h>

#include <iomanip>
#include <mutex>
#include <sstream>
#include <system_error>

namespace quorvex_data_lib {

// Keeps one recording open on the server: open() stores the handle, calls are sent on it, and
// close() or start_close() gives it back and leaves id 0, meaning nothing is open. Outcomes reach
// the server watch through open(), note() and taken(), and start() and both closings ask that
// watch before they send. A started request must pass through taken() or finish() once done, since
// that is where a handle reopened for it is adopted. CallCancel holds the context of the waiting
// call in progress, so that another thread can cancel it.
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

// A null `cancel` is replaced by an own one, because the calls dereference m_cancel unchecked.
// Nothing is opened yet.
QuorvexData::Impl::Impl(const std::string& host, int port, const std::filesystem::path& psp_path,
                        const Deadlines& deadlines, std::shared_ptr<CallCancel> cancel)
    : m_cancel(cancel ? std::move(cancel) : std::make_shared<CallCancel>()), m_factory(host, port),
      m_stub(m_factory.new_stub()), m_psp_path(psp_path), m_deadlines(deadlines)
{
  m_handle.set_id(0);
}

QuorvexData::Impl::~Impl()
{
  close();
}

void QuorvexData::Impl::open()
{
  qds::DataPath request;
  request.set_path_psp(path_to_utf8(m_psp_path));
  qds::DataHandle reply;
  // Starting as cancelled lets a skipped opening take the same failure path as a refused one.
  grpc::Status status = cancelled_call();
  // Also a reopen between two attempts of a call: a cancel in between ends it unsent.
  if (!m_cancel->cancelled()) {
    note_blocking_call("OpenData");
    grpc::ClientContext context;
    set_deadline(context, m_deadlines.call);
    // Declared after the context and so destroyed before it: m_cancel never keeps a pointer to a
    // dead context.
    const CallCancel::Scope scope(*m_cancel, context);
    status = m_stub->OpenData(&context, request, &reply);
  }
  m_watch.note(status);
  if (!status.ok())
    throw_status(fmt::format("Failed to open data ({}) with error ", quoted(request.path_psp())),
                 status);
  m_handle = reply;
}

// Can run twice: the second time m_stub is null and nothing is sent. It makes no Scope, so a
// cancelled client still gives its handle back.
void QuorvexData::Impl::close() noexcept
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

// On null nothing was sent and `on_done` will not be called, so the caller must not wait for it.
std::unique_ptr<PendingCall> QuorvexData::Impl::start_close(std::function<void()> on_done)
{
  if (!m_stub || m_handle.id() == 0 || m_watch.hold_back(m_pause))
    return nullptr;
  AsyncRequest::Request request{server_method("CloseData"), bytes_of, m_deadlines.close,
                                std::nullopt, m_deadlines.call};
  auto call = std::make_unique<AsyncRequest>(m_factory.channel(), m_handle, std::move(request),
                                             std::move(on_done));
  // Cleared only once the request exists: if making it throws, close() can still send the handle.
  // Afterwards the 0 prevents a second CloseData.
  m_handle.set_id(0);
  return call;
}

void QuorvexData::Impl::note(const grpc::Status& status, RanOut ran_out)
{
  if (ran_out == RanOut::slow_reply && status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
    return;
  m_watch.note(status);
}

std::unique_ptr<PendingCall> QuorvexData::Impl::start(
    const char* method, std::function<std::string(const qds::DataHandle&)> bytes_for,
    std::chrono::milliseconds deadline, const std::string& failure, std::function<void()> on_done)
{
  if (m_watch.hold_back(m_pause))
    throw_status(failure, not_answering());
  if (m_cancel->cancelled())
    throw_status(failure, cancelled_call());
  // The path and the last deadline serve a reopening, should the handle prove stale.
  AsyncRequest::Request request{server_method(method), std::move(bytes_for), deadline,
                                path_to_utf8(m_psp_path), m_deadlines.call};
  return std::make_unique<AsyncRequest>(m_factory.channel(), m_handle, std::move(request),
                                        std::move(on_done));
}

AsyncRequest::Result QuorvexData::Impl::taken(PendingCall& pending, RanOut ran_out)
{
  AsyncRequest::Result result = dynamic_cast<const AsyncRequest&>(pending).take();
  // Sent on 7 and reopened as 9, the client moves from 7 to 9; if it holds 12 or 0 by now, that
  // stays.
  if (result.reopened && m_handle.id() == result.sent_on)
    m_handle = *result.reopened;
  // Goes to the watch directly, so an opening that ran out its deadline counts even for a
  // slow_reply request.
  if (result.open_failed) {
    m_watch.note(result.status);
    throw_status(
        fmt::format("Failed to open data ({}) with error ", quoted(path_to_utf8(m_psp_path))),
        result.status);
  }
  note(result.status, ran_out);
  return result;
}

std::string QuorvexData::Impl::finish(PendingCall& pending, const std::string& failure,
                                      RanOut ran_out)
{
  AsyncRequest::Result result = taken(pending, ran_out);
  if (!result.status.ok())
    throw_status(failure, result.status);
  return std::move(result.reply);
}

void CallCancel::cancel()
{
  // The lock is held through TryCancel, so ~Scope cannot let the context die meanwhile.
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
  // There is one slot, so Scopes must follow each other, not nest: the inner one's end would
  // unregister the outer context.
  const std::lock_guard lock(m_cancel.m_mutex);
  m_cancel.m_context = &context;
  // Catches a cancel that came after the caller's cancelled() check but before this registration.
  if (m_cancel.m_cancelled)
    context.TryCancel();
}

CallCancel::Scope::~Scope()
{
  const std::lock_guard lock(m_cancel.m_mutex);
  m_cancel.m_context = nullptr;
}

}  // namespace quorvex_data_lib
