#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <QObject>
#include <QString>

#include "quorvex_data_lib/quorvex_data.h"

namespace show_video {

class FrameCache;

// Fetches the video window's frames without blocking the GUI thread: a worker thread reads the
// wanted frames one at a time, each through a call made on the GUI thread (Data::VideoCall), and
// hands each outcome back on the GUI thread, where the frame goes into the cache and `arrived`
// is emitted.
//
// Outcomes: a frame covering the coordinate asked for is found in the cache; any other outcome
// (no frame, one that does not cover it, a failure) is remembered, the last few of each channel
// (Answered), so that the coordinate is not asked for again and the failure can be told.
//
// Thread: GUI thread only (the worker is its own). Lifetime: destroying the fetcher cancels the
// call in flight and joins the worker; outcomes not yet handed over are dropped with it. Its
// calls hold what they need, so the recording may go first; the cache is shared.
class FrameFetcher : public QObject
{
  Q_OBJECT

public:
  using Call = quorvex_data_lib::QuorvexData::VideoCall;
  // Makes the call for the first frame of `channel` from `coord` on; null when there is none to
  // make (no server). Called on the GUI thread.
  using MakeCall = std::function<std::unique_ptr<Call>(uint64_t channel, int coord)>;

  struct Answer
  {
    int coord = 0;
    QString failure;  // the call's failure text; empty when the server answered
  };

  FrameFetcher(MakeCall make_call, std::shared_ptr<FrameCache> cache);
  ~FrameFetcher() override;
  FrameFetcher(const FrameFetcher&) = delete;
  FrameFetcher& operator=(const FrameFetcher&) = delete;

  // Asks for the frame of `channel` at `coord`, unless that is asked for already or answered.
  // At most three requests of a channel wait their turn: the oldest of them gives way to a
  // fourth (the cursor moved on).
  void Want(uint64_t channel, int coord);
  // The remembered outcome of (channel, coord); none when not answered (yet).
  std::optional<Answer> Answered(uint64_t channel, int coord) const;
  // Requests not yet answered on the GUI thread.
  int Outstanding() const { return m_outstanding; }

signals:
  // A frame went into the cache, or an outcome was remembered.
  void arrived();

private:
  struct Request
  {
    uint64_t channel = 0;
    int coord = 0;
    std::shared_ptr<Call> call;  // null: nothing to ask, answered empty
  };
  struct Outcome
  {
    uint64_t channel = 0;
    int coord = 0;
    int mm = 0;
    int next_mm = 0;
    std::vector<uint8_t> bytes;
    QString failure;
  };

  void work();
  static Outcome fetch(const Request& request);
  void take(Outcome outcome);
  bool asked(uint64_t channel, int coord) const;

  MakeCall m_make_call;
  std::shared_ptr<FrameCache> m_cache;
  // GUI thread: what is asked and not answered, and the last answers per channel.
  std::map<uint64_t, std::deque<int>> m_asked;
  std::map<uint64_t, std::deque<Answer>> m_answers;
  int m_outstanding = 0;

  // Shared with the worker under m_mutex.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Request> m_queue;
  std::shared_ptr<Call> m_current;
  bool m_stop = false;
  std::thread m_worker;
};

}  // namespace show_video
