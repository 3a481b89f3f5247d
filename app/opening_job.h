#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "quorvex_data_lib/quorvex_data.h"

class Data;
class QObject;

// One opening of a recording, run off the GUI thread: a thread of its own constructs the Data
// (OpenData, the notebook, the range and the description, as Data's constructor makes them) and
// hands the outcome to `receiver`'s thread once, as one queued call of `done`. A receiver that
// went first drops it (the recording then closes where the post is dropped).
//
// cancel() gives the opening up from any thread without waiting: the call in flight ends at
// once, nothing more is asked, a recording already opened on the server is closed on the job's
// thread, and the outcome comes as a cancelled one. The destructor cancels and joins the thread,
// on every path; the thread's last act is the post, so after the post has come the join is
// immediate.
class OpeningJob
{
public:
  struct Outcome
  {
    std::unique_ptr<Data> data;        // null when it failed or was cancelled
    std::optional<std::string> error;  // the failure's text when it failed
    bool cancelled = false;
  };
  using Done = std::function<void(uint64_t id, Outcome outcome)>;

  OpeningJob(uint64_t id, std::filesystem::path psp, int port, std::string host,
             const quorvex_data_lib::Deadlines& deadlines, QObject& receiver, Done done);
  ~OpeningJob();
  OpeningJob(const OpeningJob&) = delete;
  OpeningJob& operator=(const OpeningJob&) = delete;

  uint64_t id() const { return m_id; }
  // Whether the outcome is made and its post on its way (or taken): a cancel comes too late.
  bool ended() const { return *m_ended; }
  void cancel();

private:
  const uint64_t m_id;
  std::shared_ptr<quorvex_data_lib::CallCancel> m_cancel;
  // Set by the thread once the outcome is made: a cancel then comes too late, and would only
  // cancel the calls of a recording that is the receiver's now.
  std::shared_ptr<std::atomic<bool>> m_ended;
  std::jthread m_thread;  // last: joined before the rest goes
};
