#pragma once

// Whether the data server answers one client's calls, and the probe that finds out, without
// blocking, when it answers again.

#include "proto/quorvex_data_server.grpc.pb.h"

#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_unary_call.h>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvex_data_lib {

// The server counts as answering until a call ends for want of an answer (UNAVAILABLE: it is down
// or cannot be reached; DEADLINE_EXCEEDED: it took the call and did not answer in time, as a
// frozen server does), and again from the next call or probe that it answers, whatever that
// answer is. A call that ran out its deadline makes the client hold its calls back for a pause
// (hold_back): a frozen server then costs one deadline, not one per call. A server that is down
// fails each call at once anyway, so nothing is held back for it.
//
// The probe is one GetDataRange sent through a completion queue of its own and looked at only by
// poll() and hold_back(), which never wait for it: the GUI thread learns that the server is back
// without blocking on a server that is not. One thread at a time (the client's).
class ServerWatch
{
public:
  using Listener = std::function<void(bool answering)>;
  // The time the retry pause is measured on; steady_clock::now unless a test hands in its own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  ServerWatch() = default;
  // Cancels a probe still waiting and drains the queue.
  ~ServerWatch();
  ServerWatch(const ServerWatch&) = delete;
  ServerWatch& operator=(const ServerWatch&) = delete;

  // Takes the final status of a call (or of its attempt) into account.
  void note(const grpc::Status& status);
  // The same for a GetData call: an answer also ends note_blocks_unanswered.
  void note_block(const grpc::Status& status);
  // GetData calls ran out unanswered: the server does not answer them, while it may answer
  // everything else, its probe included. answering() is false until a GetData call is answered.
  void note_blocks_unanswered();
  // Whether the server answers: the last call or probe was answered, and GetData is not left
  // unanswered.
  bool answering() const { return m_answering && !m_blocks_unanswered; }
  bool blocks_unanswered() const { return m_blocks_unanswered; }

  // Whether a call must fail now without being sent: the last call ran out its deadline, and
  // either less than `pause` has passed since, or a probe is still waiting for its answer. Never
  // with a pause of 0.
  bool hold_back(std::chrono::milliseconds pause);

  // While the server is not answering: takes the probe's answer when it has come, or sends a new
  // probe (with `handle`, bounded by `deadline`) when none is waiting. Never blocks. Returns
  // whether the server answers its calls; GetData left unanswered does not count here (no probe
  // tells that: the blocks are asked for again after their own pauses).
  bool poll(quorvex_data_server::QuorvexDataServer::Stub& stub,
            const quorvex_data_server::DataHandle& handle, std::chrono::milliseconds deadline);

  // Called on every change of answering(), on the thread that made the call.
  void set_listener(Listener listener) { m_listener = std::move(listener); }
  // Measures the retry pause on `clock` from now on (null: steady_clock::now).
  void set_clock(Clock clock) { m_clock = std::move(clock); }

private:
  // Sets the state and tells the listener when answering() changed.
  void set_state(bool answering, bool blocks_unanswered);
  void set_answering(bool answering) { set_state(answering, m_blocks_unanswered); }
  // Takes the probe's answer if it has come; never waits.
  void check_probe();
  std::chrono::steady_clock::time_point now() const;

  bool m_answering = true;
  bool m_blocks_unanswered = false;
  bool m_ran_out = false;  // the last failure was a call that ran out its deadline
  std::chrono::steady_clock::time_point m_failed_at;
  Listener m_listener;
  Clock m_clock;

  grpc::CompletionQueue m_queue;
  std::unique_ptr<grpc::ClientContext> m_probe_context;
  std::unique_ptr<grpc::ClientAsyncResponseReader<quorvex_data_server::DataRange>> m_probe;
  quorvex_data_server::DataRange m_probe_reply;
  grpc::Status m_probe_status;
};

}  // namespace quorvex_data_lib
