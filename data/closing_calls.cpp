#include "data/closing_calls.h"

#include "data/posted_calls.h"
#include "quorvex_data_lib/quorvex_data.h"

namespace data {

ClosingCalls::ClosingCalls() : m_posted(std::make_unique<PostedCalls>()) {}

ClosingCalls::~ClosingCalls()
{
  // Not cancelled: a closing cut short would leave the recording open on the server.
  for (auto& [serial, call] : m_calls)
    call->wait();
  m_calls.clear();
}

void ClosingCalls::Close(quorvex_data_lib::QuorvexData& client)
{
  const uint64_t serial = ++m_serial;
  // The answer is posted: it runs on this thread after this call has kept the closing.
  auto call = client.start_close([this, posted = m_posted.get(), serial] {
    posted->post([this, serial] { m_calls.erase(serial); });
  });
  if (call)
    m_calls.emplace(serial, std::move(call));
}

}  // namespace data
