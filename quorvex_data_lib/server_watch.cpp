#include "quorvex_data_lib/server_watch.h"

namespace quorvex_data_lib {

namespace {

bool no_answer(grpc::StatusCode code)
{
  return code == grpc::StatusCode::UNAVAILABLE || code == grpc::StatusCode::DEADLINE_EXCEEDED;
}

}  // namespace

ServerWatch::~ServerWatch()
{
  if (m_probe_context)
    m_probe_context->TryCancel();
  void* tag = nullptr;
  bool ok = false;
  if (m_probe)
    m_queue.Next(&tag, &ok);  // a cancelled call completes at once
  m_queue.Shutdown();
  while (m_queue.Next(&tag, &ok)) {
  }
}

void ServerWatch::note(const grpc::Status& status)
{
  const grpc::StatusCode code = status.error_code();
  if (no_answer(code)) {
    m_ran_out = code == grpc::StatusCode::DEADLINE_EXCEEDED;
    m_failed_at = now();
    set_answering(false);
  } else if (code != grpc::StatusCode::CANCELLED) {
    // Any answer, a refusal included, says that the server is there.
    m_ran_out = false;
    set_answering(true);
  }
}

bool ServerWatch::hold_back(std::chrono::milliseconds pause)
{
  if (m_answering || !m_ran_out || pause.count() <= 0)
    return false;
  check_probe();
  if (m_answering)
    return false;
  return m_probe != nullptr || now() - m_failed_at < pause;
}

bool ServerWatch::poll(quorvex_data_server::QuorvexDataServer::Stub& stub,
                       const quorvex_data_server::DataHandle& handle,
                       std::chrono::milliseconds deadline)
{
  if (m_answering)
    return true;
  check_probe();
  if (m_answering || m_probe)
    return m_answering;
  m_probe_context = std::make_unique<grpc::ClientContext>();
  m_probe_context->set_deadline(std::chrono::system_clock::now() + deadline);
  m_probe = stub.PrepareAsyncGetDataRange(m_probe_context.get(), handle, &m_queue);
  m_probe->StartCall();
  m_probe->Finish(&m_probe_reply, &m_probe_status, this);
  return false;
}

std::chrono::steady_clock::time_point ServerWatch::now() const
{
  return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void ServerWatch::note_block(const grpc::Status& status)
{
  const grpc::StatusCode code = status.error_code();
  if (!no_answer(code) && code != grpc::StatusCode::CANCELLED)
    set_state(m_answering, false);
  note(status);
}

void ServerWatch::note_blocks_unanswered()
{
  set_state(m_answering, true);
}

void ServerWatch::set_state(bool answering, bool blocks_unanswered)
{
  const bool was = this->answering();
  m_answering = answering;
  m_blocks_unanswered = blocks_unanswered;
  if (was != this->answering() && m_listener)
    m_listener(this->answering());
}

void ServerWatch::check_probe()
{
  if (!m_probe)
    return;
  void* tag = nullptr;
  bool ok = false;
  // A deadline already passed: look, do not wait.
  if (m_queue.AsyncNext(&tag, &ok, std::chrono::system_clock::time_point{}) !=
      grpc::CompletionQueue::GOT_EVENT)
    return;
  m_probe.reset();
  m_probe_context.reset();
  if (no_answer(m_probe_status.error_code())) {
    // Still nobody there: the pause starts again, as after a call that found nobody.
    m_failed_at = now();
    return;
  }
  note(m_probe_status);
}

}  // namespace quorvex_data_lib
