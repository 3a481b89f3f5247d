#include "quorvex_data_lib/server_watch.h"

#include <grpc/support/time.h>

#include <utility>

namespace quorvex_data_lib {

namespace {

bool no_answer(grpc::StatusCode code)
{
  return code == grpc::StatusCode::UNAVAILABLE || code == grpc::StatusCode::DEADLINE_EXCEEDED;
}

// The tags of the watch's queue.
char g_state_tag;
char g_probe_tag;
char g_alarm_tag;

}  // namespace

ServerWatch::ServerWatch(std::shared_ptr<grpc::Channel> channel, ProbeSource probe)
    : m_probe_source(std::move(probe)), m_channel(std::move(channel)),
      m_stub(quorvex_data_server::QuorvexDataServer::NewStub(m_channel))
{
  m_thread = std::thread([this] { follow(); });
}

ServerWatch::~ServerWatch()
{
  {
    std::unique_lock lock(m_mutex);
    m_news = nullptr;
    if (m_probe_alarm)
      m_probe_alarm->Cancel();
    if (m_probe) {
      // A cancelled call ends at once; its context holds the channel until it goes.
      m_probe_context->TryCancel();
      m_changed.wait(lock, [this] { return m_probe_ended; });
      m_probe.reset();
      m_probe_context.reset();
    }
    // Dropping the channel's last reference shuts it down, which ends the thread's wait for its
    // next state.
    m_stub.reset();
    m_channel.reset();
  }
  m_thread.join();
  // What the thread left in the queue (a cancelled probe or alarm ends at once).
  m_queue.Shutdown();
  void* tag = nullptr;
  bool ok = false;
  while (m_queue.Next(&tag, &ok)) {
  }
  m_probe_alarm.reset();
}

void ServerWatch::follow()
{
  std::unique_lock lock(m_mutex);
  if (!m_channel)
    return;
  // Connected from the start, so that a lost connection shows as a change.
  grpc_connectivity_state state = m_channel->GetState(true);
  for (;;) {
    m_channel->NotifyOnStateChange(state, gpr_inf_future(GPR_CLOCK_REALTIME), &m_queue,
                                   &g_state_tag);
    void* tag = nullptr;
    do {
      bool ok = false;
      lock.unlock();
      const bool got = m_queue.Next(&tag, &ok);
      lock.lock();
      if (!got)
        return;
      if (tag == &g_probe_tag) {
        m_probe_ended = true;
        m_changed.notify_all();
        tell();
      } else if (tag == &g_alarm_tag && ok) {
        m_alarm_rang = true;
        tell();
      }
    } while (tag != &g_state_tag);
    if (!m_channel)
      return;
    state = m_channel->GetState(false);
    // A connection lost or left idle is made again at once: a server that is gone then shows as
    // a failure, one that is there as ready.
    if (state == GRPC_CHANNEL_IDLE)
      state = m_channel->GetState(true);
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_READY) {
      m_seen = state;
      ++m_told;
      tell();
    }
  }
}

void ServerWatch::tell()
{
  if (m_news)
    m_news();
}

void ServerWatch::set_news(std::function<void()> news)
{
  const std::lock_guard lock(m_mutex);
  m_news = std::move(news);
}

void ServerWatch::note(const grpc::Status& status)
{
  const grpc::StatusCode code = status.error_code();
  if (no_answer(code)) {
    m_ran_out = code == grpc::StatusCode::DEADLINE_EXCEEDED;
    m_failed_at = now();
    set_answering(false);
    poll();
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
  poll();
  if (m_answering || !m_ran_out)
    return false;
  return m_probe != nullptr || now() - m_failed_at < pause;
}

bool ServerWatch::hold_back_blocks(std::chrono::milliseconds pause)
{
  if (hold_back(pause))
    return true;
  return m_blocks_unanswered && pause.count() > 0 && now() - m_blocks_failed_at < pause;
}

bool ServerWatch::poll()
{
  take_news();
  probe_if_due();
  return m_answering;
}

void ServerWatch::take_news()
{
  bool probe_ended = false;
  bool alarm_rang = false;
  grpc_connectivity_state seen = GRPC_CHANNEL_IDLE;
  unsigned told = 0;
  {
    const std::lock_guard lock(m_mutex);
    probe_ended = std::exchange(m_probe_ended, false);
    alarm_rang = std::exchange(m_alarm_rang, false);
    seen = m_seen;
    told = m_told;
  }
  if (alarm_rang) {
    m_probe_alarm.reset();
    m_probe_waits = false;
  }
  if (told != m_taken) {
    m_taken = told;
    m_state = seen;
    if (seen == GRPC_CHANNEL_TRANSIENT_FAILURE) {
      // Nobody there: calls fail at once, without holding anything back.
      m_ran_out = false;
      m_failed_at = now();
      set_answering(false);
    } else {
      m_probe_waits = false;
    }
  }
  if (probe_ended && m_probe) {
    m_probe.reset();
    m_probe_context.reset();
    const grpc::StatusCode code = m_probe_status.error_code();
    if (code == grpc::StatusCode::UNAVAILABLE) {
      // Still nobody there: the pause starts again, and the next probe waits.
      m_failed_at = now();
      m_probe_waits = true;
      if (m_state == GRPC_CHANNEL_READY) {
        // The channel stays ready while what answers says nobody is there.
        m_probe_alarm = std::make_unique<grpc::Alarm>();
        m_probe_alarm->Set(&m_queue, std::chrono::system_clock::now() + kProbeAgain, &g_alarm_tag);
      }
    } else if (code == grpc::StatusCode::DEADLINE_EXCEEDED) {
      // Silent still: the next probe goes at once.
      m_failed_at = now();
    } else if (code != grpc::StatusCode::CANCELLED) {
      note(m_probe_status);
    }
  }
}

void ServerWatch::probe_if_due()
{
  if (m_answering || m_probe || m_probe_waits || m_state != GRPC_CHANNEL_READY || !m_stub ||
      !m_probe_source)
    return;
  {
    // Nobody would hear its end (an opening, a tool): nothing is sent.
    const std::lock_guard lock(m_mutex);
    if (!m_news)
      return;
  }
  const Probe probe = m_probe_source();
  m_probe_context = std::make_unique<grpc::ClientContext>();
  m_probe_context->set_deadline(std::chrono::system_clock::now() + probe.deadline);
  m_probe_reply.Clear();
  m_probe = m_stub->PrepareAsyncGetDataRange(m_probe_context.get(), probe.handle, &m_queue);
  m_probe->StartCall();
  m_probe->Finish(&m_probe_reply, &m_probe_status, &g_probe_tag);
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
  m_blocks_failed_at = now();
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

}  // namespace quorvex_data_lib
