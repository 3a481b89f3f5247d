#include "draw_widget/tile_retry.h"

namespace draw_widget {

TileRetry::TileRetry(std::function<bool()> poll_server, std::function<void()> repaint,
                     QObject* parent)
    : QObject(parent), m_poll_server(std::move(poll_server)), m_repaint(std::move(repaint)),
      m_wait(m_intervals.first)
{
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &TileRetry::on_timeout);
  m_gather.setSingleShot(true);
  connect(&m_gather, &QTimer::timeout, this, &TileRetry::on_gathered);
}

void TileRetry::SetArrivals(std::function<Arrivals()> arrivals, std::function<void()> repaint)
{
  m_arrivals = std::move(arrivals);
  m_repaint_arrived = std::move(repaint);
}

void TileRetry::SetIntervals(const Intervals& intervals)
{
  m_intervals = intervals;
  m_wait = intervals.first;
}

void TileRetry::BlocksCame()
{
  if (m_arrivals && !m_gather.isActive())
    m_gather.start(m_intervals.gather);
}

void TileRetry::Painted(bool incomplete, bool blocks_on_the_way)
{
  m_incomplete = incomplete;
  m_waiting = blocks_on_the_way;
  if (!incomplete) {
    // Whole: nothing to draw again; blocks still on their way (a neighbour the last frame did
    // without, a batch it stopped waiting for) are taken in as news of them comes.
    m_timer.stop();
    m_wait = m_intervals.first;
    m_was_silent = false;
    return;
  }
  if (!m_timer.isActive())
    m_timer.start(m_wait);
}

void TileRetry::Stop()
{
  m_incomplete = false;
  m_waiting = false;
  m_timer.stop();
  m_gather.stop();
  m_wait = m_intervals.first;
  m_was_silent = false;
}

void TileRetry::on_timeout()
{
  if (!m_poll_server()) {
    m_was_silent = true;
    m_timer.start(m_intervals.poll);
    return;
  }
  if (m_was_silent) {
    // Back after an outage: the blocks are there now, so the next wait starts short again.
    m_was_silent = false;
    m_wait = m_intervals.first;
  } else {
    m_wait = m_intervals.next(m_wait);
  }
  m_repaint();
}

void TileRetry::on_gathered()
{
  const Arrivals arrivals = m_arrivals();
  m_waiting = arrivals.waiting;
  if (arrivals.came && m_incomplete)
    m_repaint_arrived();  // the paint reports back through Painted
}

}  // namespace draw_widget
