#include "utils/keep_user_place.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace utils {

namespace {

class PlaceWatcher : public QObject
{
public:
  explicit PlaceWatcher(QWidget* window) : QObject(window), m_window(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched == m_window && event->type() == QEvent::Move && event->spontaneous() &&
        m_window->isVisible())
      m_window->setAttribute(Qt::WA_Moved);
    return false;
  }

private:
  QWidget* m_window;
};

}  // namespace

void keep_user_place(QWidget* window)
{
  if (window)
    window->installEventFilter(new PlaceWatcher(window));
}

}  // namespace utils
