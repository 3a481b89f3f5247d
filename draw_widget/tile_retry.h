#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

namespace draw_widget {

// Brings back the tiles a view could not build whole (grey where blocks did not come) without
// waiting for the user to pan or zoom: while the last paint had such a tile, it repaints the view
// after a wait that grows from `first` to `longest` as long as tiles stay incomplete with the
// server answering (a block it refuses is not asked for in a tight loop). While the server does
// not answer it only polls it, every `poll`, without blocking and without repainting; the first
// poll that finds it answering again repaints at once. Nothing runs while every shown tile is
// whole. GUI thread only.
class TileRetry : public QObject
{
  Q_OBJECT

public:
  struct Intervals
  {
    std::chrono::milliseconds poll{1000};
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{8000};
  };

  // `poll_server` must not block and says whether the server answers; `repaint` asks for a paint
  // (which reports back through Painted).
  TileRetry(std::function<bool()> poll_server, std::function<void()> repaint,
            QObject* parent = nullptr);

  void SetIntervals(const Intervals& intervals);
  // After every paint: whether a shown tile lacked data.
  void Painted(bool incomplete);
  // Forgets everything (a new recording, or none).
  void Stop();

  bool active() const { return m_timer.isActive(); }
  // The wait before the next repaint while the server answers.
  std::chrono::milliseconds wait() const { return m_wait; }

private:
  void on_timeout();

  std::function<bool()> m_poll_server;
  std::function<void()> m_repaint;
  Intervals m_intervals;
  std::chrono::milliseconds m_wait;
  bool m_was_silent = false;
  QTimer m_timer;
};

}  // namespace draw_widget
