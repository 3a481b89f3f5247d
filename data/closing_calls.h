#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "data/freeing.h"

namespace quorvex_data_lib {
class PendingCall;
class QuorvexData;
}  // namespace quorvex_data_lib

namespace data {

class PostedCalls;

// Closings of recordings on the data server that nobody waits for while the program runs
// (quorvex_data_lib::QuorvexData::start_close). Each is kept until its answer comes, which drops
// it as a posted call of the thread that made this; those still on their way when this goes are
// waited for, each at most its close deadline, so that the server hears of every closing sent.
// What a recording let go leaves to be freed (Free) is freed on a thread of this object's, joined
// when it goes. One thread.
class ClosingCalls
{
public:
  ClosingCalls();
  ~ClosingCalls();
  ClosingCalls(const ClosingCalls&) = delete;
  ClosingCalls& operator=(const ClosingCalls&) = delete;

  // Sends the client's closing; the client then sends none when it goes.
  void Close(quorvex_data_lib::QuorvexData& client);
  // Frees `what` on this object's freeing thread (data::Freeing), not the caller's.
  void Free(std::shared_ptr<void> what) { m_freeing.Free(std::move(what)); }
  // Closings sent and not yet answered.
  size_t pending() const { return m_calls.size(); }

private:
  // Declared before the calls: they end, posting nothing more, before their receiver goes.
  std::unique_ptr<PostedCalls> m_posted;
  std::map<uint64_t, std::unique_ptr<quorvex_data_lib::PendingCall>> m_calls;
  uint64_t m_serial = 0;
  // Last: what it still holds is freed, and its thread joined, first.
  Freeing m_freeing;
};

}  // namespace data
