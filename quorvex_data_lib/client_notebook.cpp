// The recording's notebook: reading it record by record, saving one record and removing one, each
// asked for waiting or started without waiting.

#include "quorvex_data_lib/client_impl.h"

#include "quorvex_data_lib/async_request.h"
#include "quorvex_data_lib/parse_data.h"
#include "quorvex_data_lib/raw_reply.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/empty.pb.h>
#include <grpcpp/client_context.h>

namespace quorvex_data_lib {

namespace {

// Reads, saves and removes notebook records, each in a waiting form and in a start/finish pair.
// The waiting forms go through call() or send(), which put the current m_handle into every
// attempt; the started ones give start() a function that builds the request from whichever handle
// it is passed. Both forms of reading end in read_notebook, which parses entry by entry so that
// one bad record does not cost the others. Both forms of saving end in stored_record, which
// accepts a reply only if it confirms exactly one record.
constexpr const char* kNotebookFailure = "Failed to get Notebook\n";
constexpr const char* kSaveFailure = "Failed to save Notebook\n";
constexpr const char* kRemoveFailure = "Failed to remove Notebook";

}  // namespace

void QuorvexData::Impl::get_notebook(const NotebookCallback& callback,
                                     std::vector<std::string>* skipped)
{
  qds::NotebookRequest request;
  std::string bytes;
  const std::string method = server_method("GetNotebook");
  // The lambda may run twice, the second time after a reopening, so the handle is copied inside
  // it. The reply is taken as bytes because parsing it whole would fail on a single bad record.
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

std::unique_ptr<PendingCall> QuorvexData::Impl::start_notebook(std::function<void()> on_done)
{
  return start(
      "GetNotebook",
      [](const qds::DataHandle& handle) {
        // Uses the handle passed in, not m_handle: the request may be built again for a handle
        // opened afresh.
        qds::NotebookRequest request;
        *request.mutable_handle() = handle;
        return bytes_of(request);
      },
      m_deadlines.notebook, kNotebookFailure, std::move(on_done));
}

void QuorvexData::Impl::finish_notebook(PendingCall& pending, const NotebookCallback& callback,
                                        std::vector<std::string>* skipped)
{
  // Calls taken() rather than finish(), which would send a run-out deadline through throw_status
  // before it could be told apart here.
  const AsyncRequest::Result result = taken(pending, RanOut::slow_reply);
  // As get_notebook: a notebook too large for its deadline is not a server out of reach.
  if (result.status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
    throw std::runtime_error(with_status(kNotebookFailure, result.status));
  if (!result.status.ok())
    throw_status(kNotebookFailure, result.status);
  read_notebook(result.reply, callback, skipped);
}

void QuorvexData::Impl::read_notebook(const std::string& bytes, const NotebookCallback& callback,
                                      std::vector<std::string>* skipped)
{
  qds::NotebookRecord msg;
  int position = 0;
  const bool well_formed = for_each_entry(
      bytes, qds::NotebookResponse::kRecordsFieldNumber, [&](std::string_view entry) {
        // Counts unreadable entries too, so the number is the record's place in the reply, from 1.
        ++position;
        if (!msg.ParseFromArray(entry.data(), static_cast<int>(entry.size()))) {
          // Without a `skipped` list an unreadable record is dropped silently.
          if (skipped) {
            // The id is looked for in the raw bytes, as the message did not parse. With id 12 the
            // text starts "record 12: "; a third entry without one gives "record #3: ". The cast
            // restores negative ids, which a varint carries as 64-bit values: 18446744073709551615
            // becomes -1.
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
        // The callback's answer is handed on to for_each_entry; an unreadable record answers true,
        // so it does not end the reading.
        return callback(record);
      });
  // Checked after the walk, so a throw here does not mean that the callback was never called.
  if (!well_formed)
    throw std::runtime_error("Failed to get Notebook\nthe reply is not a well-formed message");
}

NotebookRecord QuorvexData::Impl::save_note_record(const NotebookRecord& record)
{
  // The arena owns request and reply; the record is returned by value, so nothing points into the
  // arena afterwards.
  google::protobuf::Arena arena;
  auto* request = arena_message<qds::UpdateNotebookRecordsRequest>(arena);
  auto* reply = arena_message<qds::NotebookResponse>(arena);
  // The handle is left out here because send() sets it before each attempt.
  save_note_rec(record, *request->add_records());
  send(&Stub::UpdateNotebookRecords, *request, *reply, kSaveFailure, m_deadlines.call);
  return stored_record(*reply);
}

std::unique_ptr<PendingCall>
QuorvexData::Impl::start_save_note_record(const NotebookRecord& record,
                                          std::function<void()> on_done)
{
  // The record is captured by value, since the request can be built after the caller's own is
  // gone.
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

NotebookRecord QuorvexData::Impl::finish_save_note_record(PendingCall& pending)
{
  // A failed call throws inside finish(), so only the reply of a successful one is parsed.
  return stored_record(parsed<qds::NotebookResponse>(finish(pending, kSaveFailure), kSaveFailure));
}

NotebookRecord QuorvexData::Impl::stored_record(const qds::NotebookResponse& reply)
{
  std::vector<NotebookRecord> saved;
  for (const auto& msg : reply.records()) {
    NotebookRecord& out = saved.emplace_back();
    fetch_note_rec(msg, out);
  }
  // The call itself succeeded by now. No record, or two, leaves open what was stored, hence a type
  // of its own instead of throw_status. Past this check front() is valid.
  if (saved.size() != 1)
    throw UnconfirmedSave("Failed to save notebook record");
  // A record's id is 0 or more; a negative one would be kept under an id the server never gave
  // it (a new record's own -1, say), and a retry would store the record a second time.
  if (saved.front().id < 0)
    throw UnconfirmedSave("Failed to save Notebook\nUpdateNotebookRecords answered the id " +
                          std::to_string(saved.front().id) + ", which is no record's id");
  return std::move(saved.front());
}

void QuorvexData::Impl::remove_note_records(const std::vector<int>& ids)
{
  // An empty `ids` is not filtered out: the request is still sent, with no ids in it.
  qds::RemoveNotebookRecordsRequest request;
  for (const int id : ids)
    request.add_ids(id);
  google::protobuf::Empty reply;
  send(&Stub::RemoveNotebookRecords, request, reply, kRemoveFailure, m_deadlines.call);
}

std::unique_ptr<PendingCall>
QuorvexData::Impl::start_remove_note_record(int id, std::function<void()> on_done)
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

void QuorvexData::Impl::finish_remove_note_record(PendingCall& pending)
{
  // The reply's bytes are dropped; the call is needed for its throw on failure and for adopting a
  // reopened handle.
  finish(pending, kRemoveFailure);
}

}  // namespace quorvex_data_lib
