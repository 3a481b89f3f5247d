#pragma once

class QMouseEvent;

namespace data_draw {
class DrawPosition;
}

namespace draw_widget {

class DrawDataSelectRect;
struct ViewEnv;

// Routes a data view's mouse presses, moves and releases: to the selection rectangle first, and
// otherwise to the pan and scale drags of the position model, by the user's gestures
// (ViewEnv::Gestures, read at every event so that a settings change applies at once).
// Holds non-owning pointers set once by Init; all three must outlive it. GUI thread only.
class MouseEvents
{
public:
  void Init(DrawDataSelectRect* select, data_draw::DrawPosition* position, const ViewEnv* env);

  // A press matching the select gesture starts a selection; otherwise a press matching the
  // scale or move gesture starts that drag (a scale drag wins).
  void mousePressEvent(QMouseEvent* event);
  // True when a selection or a drag took the move: the view repaints and recomputes its range.
  bool mouseMoveEvent(QMouseEvent* event);
  // Any release ends the selection and commits a drag.
  void mouseReleaseEvent(QMouseEvent* event);

private:
  DrawDataSelectRect* m_select = nullptr;
  data_draw::DrawPosition* m_position = nullptr;
  const ViewEnv* m_env = nullptr;
};

}  // namespace draw_widget
