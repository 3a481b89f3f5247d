#include "data/path_query.h"

#include <exception>
#include <utility>

#include "data/data.h"
#include "data/posted_calls.h"
#include "quorvex_data_lib/quorvex_data.h"

namespace data {

PathQuery::PathQuery(Answered answered)
    : m_answered(std::move(answered)), m_posted(std::make_unique<PostedCalls>())
{}

PathQuery::~PathQuery() = default;

std::optional<PathQuery::Answers> PathQuery::Get(Data& data, const std::vector<int32_t>& coords)
{
  m_wanted = coords;
  if (m_known_for == coords)
    return m_known;
  if (!m_call) {
    try {
      start(data, coords);
    } catch (const std::exception& e) {
      // Not sent (the client holds its calls back): asked again by Retry as a failed request.
      m_failure = e.what();
      throw;
    }
  }
  // A recording without a server has answered already.
  if (m_known_for == coords)
    return m_known;
  return std::nullopt;
}

bool PathQuery::Take(Data& data, uint64_t request)
{
  if (!m_call || request != m_serial)
    return false;
  const std::unique_ptr<quorvex_data_lib::PendingCall> call = std::move(m_call);
  const std::vector<int32_t> asked = std::move(m_asked);
  std::exception_ptr failure;
  try {
    m_known = data.FinishPathCoords(*call, asked);
    m_known_for = asked;
    m_failure.clear();
  } catch (const std::exception& e) {
    failure = std::current_exception();
    m_failure = e.what();
  } catch (...) {
    failure = std::current_exception();
    m_failure = "unknown failure";
  }
  const bool wanted_known = m_wanted && m_known_for == m_wanted;
  // A failure is not asked again at once: a server that fails would be asked without end. (The
  // server's listeners may have asked already, while the answer was taken.)
  if (m_wanted && !wanted_known && !(failure && asked == *m_wanted) && !m_call)
    start(data, *m_wanted);
  if (failure)
    std::rethrow_exception(failure);
  return wanted_known;
}

bool PathQuery::Retry(Data& data)
{
  if (m_call || m_failure.empty() || !m_wanted || m_known_for == m_wanted)
    return false;
  start(data, *m_wanted);
  return m_call != nullptr;
}

void PathQuery::Reset()
{
  m_failure.clear();
  m_call.reset();
  ++m_serial;
  m_asked.clear();
  m_wanted.reset();
  m_known_for.reset();
  m_known.clear();
}

void PathQuery::start(Data& data, const std::vector<int32_t>& coords)
{
  const uint64_t serial = ++m_serial;
  std::unique_ptr<quorvex_data_lib::PendingCall> call =
      data.StartPathCoords(coords, [this, serial] {
        // On a thread of gRPC's; taken on the owner's.
        m_posted->post([this, serial] {
          if (m_answered)
            m_answered(serial);
        });
      });
  if (!call) {
    m_known_for = coords;
    m_known.assign(coords.size(), std::nullopt);
    return;
  }
  m_call = std::move(call);
  m_asked = coords;
}

}  // namespace data
