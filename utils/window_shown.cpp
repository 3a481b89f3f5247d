/*
 * Keeps the fact that a window was shown in a dynamic property on the window itself: note_showing
 * checks its present state and installs an event filter for later shows, and was_shown reads the
 * property back.
 */
#include "utils/window_shown.h"

#include <QEvent>
#include <QObject>
#include <QVariant>
#include <QWidget>

namespace utils {

namespace {

// The dynamic property that marks a window as shown in this run.
constexpr char kShownProperty[] = "quorvex_was_shown";

class ShowWatcher : public QObject
{
public:
  explicit ShowWatcher(QWidget* window) : QObject(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::Show)
      watched->setProperty(kShownProperty, true);
    // The filter only observes; false lets the event reach the window.
    return false;
  }
};

}  // namespace

void note_showing(QWidget* window)
{
  if (!window)
    return;
  if (window->isVisible())
    window->setProperty(kShownProperty, true);
  window->installEventFilter(new ShowWatcher(window));
}

bool was_shown(const QWidget* window)
{
  return window && window->property(kShownProperty).toBool();
}

}  // namespace utils
