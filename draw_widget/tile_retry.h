#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

#include "quorvex_data_lib/retry_policy.h"

namespace draw_widget {

// Brings back the tiles a view could not build whole (grey where blocks did not come) without
// waiting for the user to pan or zoom. Blocks still on their way when the frame stopped waiting
// for them are taken in when news of them comes (BlocksCame, a queued call from the client's
// threads), gathered over `gather` so that a stream of answers costs a few repaints a second, and
// the view is repainted when some came and a shown tile lacked data (SetArrivals). Besides, while
// the last paint had such a tile, it repaints the view after a wait that grows from `first` to
// `longest` as long as tiles stay incomplete with the server answering (a block it refuses, or
// one whose pause after no answer runs, is not asked for in a tight loop). While the server does
// not answer it only polls it, every `poll`, without blocking and without repainting; the first
// poll that finds it answering again repaints at once. While every shown tile is whole nothing
// is drawn again, and blocks still on their way are only taken in. GUI thread only.
class TileRetry : public QObject
{
  Q_OBJECT

public:
  // The figures and the growth of the repaints (the retry policy's tiles); the program's by
  // default.
  using Intervals = quorvex_data_lib::RetryPolicy::TileBackOff;
  // What became of the blocks on their way.
  struct Arrivals
  {
    bool came = false;     // some came (and were taken in) since the last look
    bool waiting = false;  // some are still on their way
  };

  // `poll_server` must not block and says whether the server answers; `repaint` asks for a paint
  // (which reports back through Painted).
  TileRetry(std::function<bool()> poll_server, std::function<void()> repaint,
            QObject* parent = nullptr);

  void SetIntervals(const Intervals& intervals);
  // `arrivals` must not block: it takes in what has come; `repaint` draws the view again with
  // what came.
  void SetArrivals(std::function<Arrivals()> arrivals, std::function<void()> repaint);
  // News that blocks on their way may have come (or that one would run out): they are taken in
  // once `gather` has passed since the first news not yet taken.
  void BlocksCame();
  // After every paint: whether a shown tile lacked data, and whether blocks are on their way.
  void Painted(bool incomplete, bool blocks_on_the_way = false);
  // Forgets everything (a new recording, or none).
  void Stop();

  bool active() const { return m_timer.isActive(); }
  // Whether blocks are on their way, or came and are not taken in yet.
  bool awaiting_blocks() const { return m_waiting || m_gather.isActive(); }
  // The wait before the next repaint while the server answers.
  std::chrono::milliseconds wait() const { return m_wait; }

private:
  void on_timeout();
  void on_gathered();

  std::function<bool()> m_poll_server;
  std::function<void()> m_repaint;
  Intervals m_intervals;
  std::chrono::milliseconds m_wait;
  bool m_was_silent = false;
  bool m_incomplete = false;  // the last paint lacked data
  bool m_waiting = false;     // blocks were on their way at the last paint or look
  QTimer m_timer;
  std::function<Arrivals()> m_arrivals;
  std::function<void()> m_repaint_arrived;
  QTimer m_gather;
};

}  // namespace draw_widget
