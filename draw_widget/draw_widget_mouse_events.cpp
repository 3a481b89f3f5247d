/*
 * Offers each press and move to the selection first and passes it to the position model only when
 * the selection declines. Init must run before any event, since the handlers use its pointers
 * unchecked.
 */
#include "draw_widget/draw_widget_mouse_events.h"

#include <QMouseEvent>

#include "data_draw/draw_position.h"
#include "draw_widget/draw_data_select_rect.h"
#include "draw_widget/gesture.h"
#include "draw_widget/view_env.h"

namespace draw_widget {

void MouseEvents::Init(DrawDataSelectRect* select, data_draw::DrawPosition* position,
                       const ViewEnv* env)
{
  m_select = select;
  m_position = position;
  m_env = env;
}

void MouseEvents::mousePressEvent(QMouseEvent* event)
{
  const GestureMasks gestures = m_env->Gestures();
  if (m_select->MousePress(event, gestures.select))
    return;
  const bool drag = MatchesGesture(event, gestures.drag);
  const bool scale = MatchesGesture(event, gestures.scale);
  if (drag || scale)
    m_position->StartDrag(event->localPos().toPoint(), drag, scale);
}

bool MouseEvents::mouseMoveEvent(QMouseEvent* event)
{
  const GestureMasks gestures = m_env->Gestures();
  if (m_select->MouseMove(event, gestures.select))
    return true;
  // Matched afresh on every move, so the flags passed to Drag follow the buttons and keys held
  // now, not those of the press.
  const bool drag = MatchesGesture(event, gestures.drag);
  const bool scale = MatchesGesture(event, gestures.scale);
  if (!drag && !scale)
    return false;
  return m_position->Drag(event->localPos().toPoint(), drag, scale);
}

void MouseEvents::mouseReleaseEvent(QMouseEvent*)
{
  // Both are told, whichever of them took the press.
  m_select->MouseRelease();
  m_position->EndDrag();
}

}  // namespace draw_widget
