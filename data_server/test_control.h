#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <grpcpp/support/status_code_enum.h>

namespace data_server {

// One GetData request as the server received it.
struct SeenDataRequest
{
  uint32_t handle = 0;
  int32_t start_mm = 0;
  int32_t end_mm = 0;
  bool get_ultrasound = false;
  bool get_multimagnetic = false;
  bool get_hws = false;
};

// In-process controls for tests: call counters, injected failures, added latency and the loss of
// every open handle. Thread-safe; methods are named as in the protocol ("GetData", "OpenData",
// ...).
class TestControl
{
public:
  // Calls of a method received since the start or the last ResetCounters (failed ones included).
  int64_t Calls(const std::string& method) const;
  void ResetCounters();

  // The next `count` calls of `method` fail with this status instead of being served.
  void FailNext(const std::string& method, int count, grpc::StatusCode code, std::string message);

  // Every call waits this long before it is served (0: none).
  void SetLatency(std::chrono::milliseconds latency);

  // While calls are held, every call that arrives waits, unanswered, until they are let go
  // (HoldCalls(false), or the server's shutdown): a server that takes calls and never answers, for
  // tests of deadlines that must not hang on how long a sleep lasts. `method` holds only the
  // calls of that method; empty holds all.
  void HoldCalls(bool hold, std::string method = {});
  // Lets one of the calls held now go on (the others stay held, and so do later ones), for a test
  // that paces a server's answers by events; false when every held call already has its turn.
  bool LetOneGo();
  // Calls waiting in a hold now.
  int HeldCalls() const;

  // Forgets every open handle, as a server that dropped its recordings: later calls with an old
  // handle get NOT_FOUND "No data with id N".
  void DropAllHandles();

  // GetData requests seen since the start or the last ResetCounters, in arrival order.
  std::vector<SeenDataRequest> DataRequests() const;

  // GetKnownData replies give the entry at this position (in the reply's order) a channel of an
  // unknown type, which a client cannot convert; -1 (the default) sends every entry intact.
  void SetUnconvertibleKnownEntry(int index);
  int UnconvertibleKnownEntry() const;

  // --- used by the server itself ---
  // Counts the call and returns the failure to answer with, if one is pending; applies latency.
  struct InjectedFailure
  {
    grpc::StatusCode code;
    std::string message;
  };
  std::optional<InjectedFailure> OnCall(const std::string& method);
  void RecordDataRequest(const SeenDataRequest& request);
  // True once, after DropAllHandles, for the server to clear its handle table.
  bool TakeDropRequest();

private:
  struct PendingFailure
  {
    std::string method;
    int count;
    InjectedFailure failure;
  };
  mutable std::mutex m_mutex;
  std::vector<std::pair<std::string, int64_t>> m_calls;
  std::vector<PendingFailure> m_failures;
  std::vector<SeenDataRequest> m_data_requests;
  std::chrono::milliseconds m_latency{0};
  std::optional<std::string> m_held_method;  // set while calls are held; empty: all
  int m_held_calls = 0;
  int m_turns =
      0;  // held calls let go by LetOneGo that have not yet woken; never above m_held_calls
  std::condition_variable m_let_go;
  bool m_drop_requested = false;
  int m_unconvertible_known_entry = -1;
};

}  // namespace data_server
