#include "utils/keep_user_place.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

namespace utils {

namespace {

// The frame margins of a shown window: its frame less its client area.
QMargins frame_margins(const QWidget& window)
{
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

class PlaceWatcher : public QObject
{
public:
  PlaceWatcher(QWidget* window, QWidget* over) : QObject(window), m_window(window), m_over(over) {}

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched != m_window)
      return false;
    if (event->type() == QEvent::Move && event->spontaneous() && m_window->isVisible())
      m_window->setAttribute(Qt::WA_Moved);
    // Sent before the window is mapped, and before QDialog's own handler, which centres a window
    // not marked as placed: marked until the show is over.
    if (event->type() == QEvent::Show && !m_window->testAttribute(Qt::WA_Moved) &&
        centre_on_parent()) {
      m_window->setAttribute(Qt::WA_Moved);
      m_centred = true;
    }
    // Sent once the window is shown: not a place of the user's, so centred again at the next
    // show, as QDialog does.
    if (event->type() == QEvent::ShowToParent && m_centred) {
      m_window->setAttribute(Qt::WA_Moved, false);
      m_centred = false;
    }
    return false;
  }

private:
  // Whether the window was moved.
  bool centre_on_parent()
  {
    const QWidget* parent = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
    if (m_over && m_over->window()->isVisible())
      parent = m_over->window();
    if (!parent || !parent->isVisible())
      return false;
    const QRect over = parent->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(over.center());
    if (!screen)
      screen = parent->screen();
    if (!screen)
      return false;
    // The window's own frame is not known before it is first mapped: the parent's is the best
    // guess, the same window manager drawing both.
    const QMargins margins =
        m_window->isVisible() ? frame_margins(*m_window) : frame_margins(*parent);
    m_window->move(
        centred_frame_place(over, m_window->size(), margins, screen->availableGeometry()));
    return true;
  }

  QWidget* m_window;
  QPointer<QWidget> m_over;  // the window to centre on, when not the parent's
  bool m_centred = false;    // placed here in the show under way
};

}  // namespace

void keep_user_place(QWidget* window, QWidget* over)
{
  if (window)
    window->installEventFilter(new PlaceWatcher(window, over));
}

QPoint centred_frame_place(const QRect& over, const QSize& size, const QMargins& margins,
                           const QRect& screen)
{
  const QSize frame = size.grownBy(margins);
  const QPoint centre = over.center();
  int x = centre.x() - (frame.width() - 1) / 2;
  int y = centre.y() - (frame.height() - 1) / 2;
  x = std::max(screen.left(), std::min(x, screen.right() + 1 - frame.width()));
  y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - frame.height()));
  return {x, y};
}

}  // namespace utils
