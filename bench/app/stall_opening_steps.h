#pragma once

// The opening steps of the stall bench: an opening whose calls all answer at 2 s, one whose
// GetDataRange answers at 7 s, and a Close while an opening waits for its calls. Each step sets
// the answer delays it needs on the proxy through one OpeningDelays.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QTimer>

#include "app/application.h"
#include "support/altering_proxy.h"
#include "utils/text_conversion.h"

namespace stall_bench {

// The calls of an opening and of a closing.
inline const std::vector<std::string> kOpeningCalls = {"OpenData", "GetNotebook", "GetDataRange",
                                                       "GetDataInfo", "CloseData"};

// Delays the proxy's answers to the opening's calls by what `set` last gave each (none: at once);
// stop() ends every wait at once, for the bench's end.
class OpeningDelays
{
public:
  explicit OpeningDelays(test_support::AlteringProxy& proxy)
  {
    for (const std::string& method : kOpeningCalls)
      proxy.SetAlter(method, [this, method](google::protobuf::Message&) {
        std::unique_lock lock(m_mutex);
        const auto it = m_delays.find(method);
        if (it != m_delays.end())
          m_stop.wait_for(lock, std::chrono::milliseconds(it->second),
                          [this] { return m_stopping; });
      });
  }
  ~OpeningDelays() { stop(); }
  OpeningDelays(const OpeningDelays&) = delete;
  OpeningDelays& operator=(const OpeningDelays&) = delete;

  void set(std::map<std::string, int> delays_ms)
  {
    std::lock_guard lock(m_mutex);
    m_delays = std::move(delays_ms);
  }
  void every(int ms)
  {
    std::map<std::string, int> all;
    for (const std::string& method : kOpeningCalls)
      all[method] = ms;
    set(std::move(all));
  }
  void stop()
  {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_stop.notify_all();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_stop;
  std::map<std::string, int> m_delays;
  bool m_stopping = false;
};

using Step = std::pair<std::string, std::function<void()>>;

// The steps, in order; the last one takes the delays off and closes.
inline std::vector<Step> opening_steps(Application& controller, OpeningDelays& delays,
                                       const std::string& passport)
{
  const QString psp = utils::from_utf8(passport);
  return {
      {"open, every call at 2 s",
       [&controller, &delays, psp] {
         delays.every(2000);
         controller.OpenPsp(psp);
       }},
      {"open, GetDataRange at 7 s",
       [&controller, &delays, psp] {
         delays.set({{"GetDataRange", 7000}});
         controller.OpenPsp(psp);
       }},
      {"close 0.5 s into an opening, every call at 2 s",
       [&controller, &delays, psp] {
         // From nothing open: the stall is the given-up opening's, not the last recording's close.
         delays.set({});
         controller.ClosePsp();
         delays.every(2000);
         controller.OpenPsp(psp);
         QTimer::singleShot(500, &controller, [&controller] { controller.ClosePsp(); });
       }},
      {"delays off, closed",
       [&controller, &delays] {
         delays.set({});
         controller.ClosePsp();
       }},
  };
}

}  // namespace stall_bench
