#pragma once

// Whether the data server answers one client's calls: the channel's state, followed by a thread
// of the watch's own, and the probe that finds out, without blocking, when a silent server
// answers again.

#include "proto/quorvex_data_server.grpc.pb.h"

#include <grpc/impl/codegen/connectivity_state.h>
#include <grpcpp/alarm.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_unary_call.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvex_data_lib {

// The server counts as answering until a call ends for want of an answer (UNAVAILABLE: it is down
// or cannot be reached; DEADLINE_EXCEEDED: it took the call and did not answer in time, as a
// frozen server does) or the connection to it fails (the channel's TRANSIENT_FAILURE), and again
// from the next call or probe that it answers, whatever that answer is. A call that ran out its
// deadline makes the client hold its calls back (hold_back) for a pause and while a probe waits:
// a frozen server then costs one deadline, not one per call. A server that is down fails each
// call at once anyway, so nothing is held back for it. GetData left unanswered holds back only
// GetData (hold_back_blocks): the server may answer everything else, a read-out included.
//
// The watch's thread follows the state of a channel of the watch's own to the client's server
// (made with the client's arguments, so it shares the connection with the client's calls): it
// keeps it connected, sees a connection lost at once (a server that stopped or went away, with
// nothing asked), and takes the probe's end. It never changes the watch's state itself: it tells
// `news` (set_news), and the client's thread takes what it saw in with poll(), never waiting.
//
// The probe is one GetDataRange on the watch's channel, sent while the server does not answer, the
// channel is ready and someone hears the news (set_news; not during an opening): at once after a
// call found the server silent or down, again at once when a probe ran out its deadline, and when
// the channel is ready again. A probe that finds nobody (UNAVAILABLE) waits for the channel's next
// change; when the channel stays ready all the same (a proxy in front of a server that is down),
// for kProbeAgain on an alarm of the watch's queue. Nothing runs while the server answers: an idle
// client with an answering server wakes no thread (but for gRPC's own idle timeout of a channel,
// after 30 minutes, when the thread connects it again).
//
// One thread at a time (the client's) calls every member but set_news; the listener is called on
// it.
class ServerWatch
{
public:
  using Listener = std::function<void(bool answering)>;
  // The time the retry pause is measured on; steady_clock::now unless a test hands in its own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // What the probe asks with: the recording's handle, and its deadline.
  struct Probe
  {
    quorvex_data_server::DataHandle handle;
    std::chrono::milliseconds deadline;
  };
  using ProbeSource = std::function<Probe()>;
  // How long a probe that found nobody on a channel that stays ready waits before the next: the
  // channel's longest reconnect backoff (StubFactory).
  static constexpr std::chrono::seconds kProbeAgain{1};

  // Follows `channel` (the watch's own: it must hold its only reference, so that dropping it ends
  // the wait for its next state) from a thread of its own; `probe` is asked on the client's thread
  // whenever a probe goes.
  ServerWatch(std::shared_ptr<grpc::Channel> channel, ProbeSource probe);
  // Cancels a probe still waiting, ends the thread and joins it (neither waits for the server).
  ~ServerWatch();
  ServerWatch(const ServerWatch&) = delete;
  ServerWatch& operator=(const ServerWatch&) = delete;

  // Takes the final status of a call (or of its attempt) into account.
  void note(const grpc::Status& status);
  // The same for a GetData call: an answer also ends note_blocks_unanswered.
  void note_block(const grpc::Status& status);
  // GetData calls ran out unanswered: the server does not answer them, while it may answer
  // everything else. answering() is false until a GetData call is answered, and GetData is held
  // back (hold_back_blocks) for the pause.
  void note_blocks_unanswered();
  // Whether the server answers: the last call or probe was answered, the connection stands as far
  // as the client's thread has taken in, and GetData is not left unanswered.
  bool answering() const { return m_answering && !m_blocks_unanswered; }
  bool blocks_unanswered() const { return m_blocks_unanswered; }

  // Whether a call must fail now without being sent: the last call ran out its deadline, and
  // either less than `pause` has passed since, or a probe is still waiting for its answer. Never
  // with a pause of 0. Takes in the watch's news first (poll).
  bool hold_back(std::chrono::milliseconds pause);
  // The same for GetData, also held back for `pause` after GetData ran out unanswered.
  bool hold_back_blocks(std::chrono::milliseconds pause);

  // Takes in what the watch's thread saw (the channel's state, the probe's end) and sends a probe
  // when one is due. Never blocks. Returns whether the server answers its calls; GetData left
  // unanswered does not count here (no probe tells that: the blocks are asked for again after
  // their own pauses).
  bool poll();

  // Called on every change of answering(), on the client's thread.
  void set_listener(Listener listener) { m_listener = std::move(listener); }
  // Called on the watch's thread when it saw something that poll() would take in: the channel
  // failed or is ready again, or the probe ended. It must not call the watch, only hand the news
  // to the client's thread. Null removes it, waiting for a call of it that is running; from any
  // thread.
  void set_news(std::function<void()> news);
  // Measures the retry pause on `clock` from now on (null: steady_clock::now).
  void set_clock(Clock clock) { m_clock = std::move(clock); }

private:
  // The thread: follows the channel's state and takes the probe's end.
  void follow();
  // Sets the state and tells the listener when answering() changed.
  void set_state(bool answering, bool blocks_unanswered);
  void set_answering(bool answering) { set_state(answering, m_blocks_unanswered); }
  // Takes in the probe's end, the alarm and the channel's state (poll without the probe).
  void take_news();
  // Sends the probe when the server does not answer, the channel is ready and none is waiting.
  void probe_if_due();
  // Called by the thread, under m_mutex.
  void tell();
  std::chrono::steady_clock::time_point now() const;

  // The client's thread's.
  bool m_answering = true;
  bool m_blocks_unanswered = false;
  bool m_ran_out = false;  // the last failure was a call that ran out its deadline
  std::chrono::steady_clock::time_point m_failed_at;
  std::chrono::steady_clock::time_point m_blocks_failed_at;
  // The channel's state as last taken in.
  grpc_connectivity_state m_state = GRPC_CHANNEL_IDLE;
  // The thread's news taken in so far (m_told).
  unsigned m_taken = 0;
  // A probe found nobody: the next goes when the channel is ready again, or the alarm rang.
  bool m_probe_waits = false;
  std::unique_ptr<grpc::Alarm> m_probe_alarm;
  Listener m_listener;
  Clock m_clock;
  ProbeSource m_probe_source;
  // The probe on its way (its context, reply and status are gRPC's until it ended).
  std::unique_ptr<grpc::ClientContext> m_probe_context;
  std::unique_ptr<grpc::ClientAsyncResponseReader<quorvex_data_server::DataRange>> m_probe;
  quorvex_data_server::DataRange m_probe_reply;
  grpc::Status m_probe_status;

  // Shared with the thread, under m_mutex.
  std::mutex m_mutex;
  std::condition_variable m_changed;         // the probe ended
  std::shared_ptr<grpc::Channel> m_channel;  // null once the watch ends
  std::unique_ptr<quorvex_data_server::QuorvexDataServer::Stub> m_stub;
  grpc_connectivity_state m_seen = GRPC_CHANNEL_IDLE;
  unsigned m_told = 0;  // counts the channel's failures and readiness the thread saw
  bool m_probe_ended = false;
  bool m_alarm_rang = false;
  std::function<void()> m_news;

  grpc::CompletionQueue m_queue;
  std::thread m_thread;
};

}  // namespace quorvex_data_lib
