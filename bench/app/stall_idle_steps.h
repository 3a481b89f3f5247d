#pragma once

// The stall bench's steps without input: 20 s idle with the server up, in which the window's
// thread should sleep (the bench's beat is stopped for it, so that every wake but the step's own
// end is the program's), then the server lost while the window is idle and back 5 s later, once
// stopped (the relay closes its connections and each new one) and once silent (it closes them
// and holds new ones unanswered): when the window says that the server does not answer, and when
// it stops saying so.

#include <functional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QTimer>

#include "stall_block_tally.h"
#include "stall_video_steps.h"
#include "support/tcp_relay.h"

namespace bench_app {

class IdleSteps : public QObject
{
public:
  static constexpr const char* kIdle = "idle 20 s, server up";
  static constexpr int kIdleMs = 20000;
  static constexpr const char* kStopped = "server stopped while idle, back 5 s later";
  static constexpr const char* kSilent = "server silent while idle, back 5 s later";
  static constexpr int kOutageMs = 5000;

  // `beat` is the bench's beat, stopped for the idle step; the bench starts it again.
  IdleSteps(test_support::TcpRelay& relay, QTimer& beat) : m_relay(relay), m_beat(beat)
  {
    m_clock.start();
  }

  std::vector<StallStep> Steps()
  {
    return {
        {kIdle,
         [this] {
           m_beat.stop();
           m_wakes = ThreadWakes();
         }},
        {kStopped, [this] { lose([this] { m_relay.Refuse(); }); }},
        {kSilent, [this] { lose([this] { m_relay.Cut(); }); }},
    };
  }

  // What the step `name` found, told as it ends; empty for the other steps.
  std::string Note(const std::string& name) const
  {
    if (name == kIdle)
      return "the window's thread woke " + std::to_string(ThreadWakes() - m_wakes) +
             " times (one of them the step's end), no beat";
    if (name != kStopped && name != kSilent)
      return {};
    if (!m_notice)
      return "no server notice";
    std::string note = m_shown_before ? "notice up before the cut; " : "";
    note += m_shown >= 0 ? "notice shown " + std::to_string(m_shown - m_cut) + " ms after the cut"
                         : "notice never shown";
    if (m_hidden >= 0)
      note += ", gone " + std::to_string(m_hidden - m_back) + " ms after the server came back";
    else if (m_shown >= 0)
      note += ", still shown";
    return note;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched == m_notice && event->type() == QEvent::Show && m_shown < 0 && m_back < 0)
      m_shown = m_clock.elapsed();
    if (watched == m_notice && event->type() == QEvent::Hide && m_hidden < 0 && m_back >= 0)
      m_hidden = m_clock.elapsed();
    return false;
  }

private:
  // Loses the server through `cut` and lets it back after kOutageMs.
  void lose(const std::function<void()>& cut)
  {
    m_notice = main_window()->findChild<QLabel*>(QStringLiteral("server"));
    if (m_notice)
      m_notice->installEventFilter(this);
    m_shown_before = m_notice && m_notice->isVisible();
    m_shown = m_hidden = m_back = -1;
    m_cut = m_clock.elapsed();
    cut();
    QTimer::singleShot(kOutageMs, this, [this] {
      m_back = m_clock.elapsed();
      m_relay.Rejoin();
    });
  }

  test_support::TcpRelay& m_relay;
  QTimer& m_beat;
  QElapsedTimer m_clock;
  long m_wakes = 0;
  QLabel* m_notice = nullptr;
  bool m_shown_before = false;
  qint64 m_cut = -1;
  qint64 m_shown = -1;
  qint64 m_back = -1;
  qint64 m_hidden = -1;
};

}  // namespace bench_app
