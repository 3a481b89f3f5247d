#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvex_data_lib/records.h"

class Data;
namespace quorvex_data_lib {
class PendingCall;
}

namespace data {

class PostedCalls;

// The path coordinates of a few places, asked of the server without waiting for the answer: for
// a read-out that must never hold up the GUI thread (the status bar's, the data view's ends). At
// most one request is on its way; the places asked for while it is are asked for when its answer
// has been taken (the latest places win). The last answer is kept, so that asking for the same
// places again sends nothing.
//
// Thread: the owner's (the GUI thread), which makes it: the answer of a request, which comes on a
// thread of gRPC's, is handed to it as one queued call (data::PostedCalls) that runs `answered`
// with the number of the request; the owner hands that number to Take. A request on its way is
// cancelled and waited for when the query is dropped or Reset, and calls still queued are
// dropped with the query, so `answered` is not called after that. The recording handed to Get
// must be the one handed to Take, and lives until Reset or the query goes.
class PathQuery
{
public:
  using Answers = std::vector<std::optional<quorvex_data_lib::PathCoord>>;
  using Answered = std::function<void(uint64_t request)>;

  explicit PathQuery(Answered answered);
  ~PathQuery();
  PathQuery(const PathQuery&) = delete;
  PathQuery& operator=(const PathQuery&) = delete;

  // The answers for `coords` (one per element, in order, empty where the server knows none) when
  // the last answer was for them; otherwise nothing, and they are asked for: now, or when the
  // request on its way has been taken. A recording without a server answers at once with none.
  std::optional<Answers> Get(Data& data, const std::vector<int32_t>& coords);
  // Takes the answer of request `request` (an older number is ignored and gives false), then asks
  // for the places last given to Get when that answer was not for them (or the server had
  // forgotten the recording, which is open again now). True when Get now answers for those
  // places. A failed request throws its failure (Data::FinishPathCoords), after the next request
  // went out, and keeps its text as failure(); the same places are not asked again until the
  // next Get, or Retry.
  bool Take(Data& data, uint64_t request);
  // After a failed request, with none on its way: asks again for the places last given to Get
  // (the server answers again). True when a request went out.
  bool Retry(Data& data);
  // Drops the request on its way and what was known and asked for (another recording).
  void Reset();
  // Whether a request is on its way.
  bool asking() const { return m_call != nullptr; }
  // The failure of the last request taken; empty when it was answered.
  const std::string& failure() const { return m_failure; }

private:
  void start(Data& data, const std::vector<int32_t>& coords);

  Answered m_answered;
  // Goes after the request on its way (declared before it).
  std::unique_ptr<PostedCalls> m_posted;
  std::unique_ptr<quorvex_data_lib::PendingCall> m_call;
  uint64_t m_serial = 0;
  std::vector<int32_t> m_asked;                  // what m_call asks for
  std::optional<std::vector<int32_t>> m_wanted;  // what Get was last given
  std::optional<std::vector<int32_t>> m_known_for;
  Answers m_known;
  std::string m_failure;
};

}  // namespace data
