#include "draw_widget/gesture.h"

#include <QGuiApplication>
#include <QMouseEvent>

namespace draw_widget {

bool MatchesGesture(int mask, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
  if ((mask & kGestureButtonMask) == 0)
    return false;
  if ((mask & kGestureButtonMask) != (static_cast<int>(buttons) & kGestureButtonMask))
    return false;
  return (static_cast<int>(modifiers) & kGestureModifierMask) == (mask & kGestureModifierMask);
}

bool MatchesGesture(const QMouseEvent* event, int mask)
{
  if (!event)
    return false;
  // The keys come from the application's keyboard state: a drag that started before Shift was
  // pressed must see Shift as soon as it is held.
  return MatchesGesture(mask, event->buttons(), QGuiApplication::keyboardModifiers());
}

}  // namespace draw_widget
