#pragma once

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVariant>

#include "support/patience.h"

namespace test_support {

// Processes Qt events until `done()` holds or the patience runs out; returns `done()`. For
// waiting on what the event loop brings (a timer's shot, a repaint, a window's exposure),
// never on a fixed time.
template <typename Done>
bool WaitUntil(Done&& done)
{
  const QDeadlineTimer patience(kPatienceMs);
  while (!done() && !patience.hasExpired())
    QTest::qWait(5);
  return done();
}

// Waits until no QTimer runs among the descendants of `root` and no clear button of its line
// edits is fading in or out (Qt plays those fades on animations of no parent, which leak when
// the button goes first): the pauses of its editors have run out and their reports are made.
// Returns whether all has settled.
inline bool DelaysUnderSettle(const QObject& root)
{
  return WaitUntil([&root] {
    for (const QTimer* timer : root.findChildren<QTimer*>())
      if (timer->isActive())
        return false;
    for (const QLineEdit* edit : root.findChildren<QLineEdit*>()) {
      if (!edit->isClearButtonEnabled())
        continue;
      const double end = edit->text().isEmpty() ? 0.0 : 1.0;
      for (const QToolButton* button : edit->findChildren<QToolButton*>()) {
        const QVariant opacity = button->property("opacity");
        if (opacity.isValid() && opacity.toDouble() != end)
          return false;
      }
    }
    return true;
  });
}

}  // namespace test_support
