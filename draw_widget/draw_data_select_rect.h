#pragma once

#include <memory>

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>

class QMouseEvent;
class QPainter;
class QTimer;

namespace draw_widget {

class SelectionRectPrepare;

// The selection rectangle of a data view: started by a press that matches the user's select
// gesture, spanned by the moves that still match it, ended by any release. While it lasts every
// paint draws it, asks for its description and shows the text in a small window that follows
// the cursor. Positions are the events' local positions rounded, in the view's device pixels.
// GUI thread only.
class DrawDataSelectRect
{
public:
  // The description window: a frameless tool window without parent that moves next to the
  // cursor every 30 ms, flipping left of or above it near the screen's right or bottom edge.
  // (A nested class cannot carry Q_OBJECT; the timer connects to updatePosition directly.)
  class Tooltip : public QLabel
  {
  public:
    Tooltip();

    // Where the window of `size` goes for the cursor `cursor` on a screen whose available
    // geometry is `avail`.
    static QPoint Place(QPoint cursor, QSize size, const QRect& avail);

    void updatePosition();

  private:
    QTimer* m_timer;
  };

  DrawDataSelectRect();
  ~DrawDataSelectRect();

  // True (and a new empty rectangle at the press point) when the press matches the select
  // gesture (a mask in the encoding of MatchesGesture); otherwise nothing changes.
  bool MousePress(QMouseEvent* event, int select_gesture);
  // True when a selection is active and the move still matches the gesture: the rectangle's
  // second corner follows the cursor.
  bool MouseMove(QMouseEvent* event, int select_gesture);
  // Ends the selection and destroys the description window.
  void MouseRelease();

  // Paints the rectangle, the script's bounding rectangle of the signals and shows the
  // description; nothing while no selection is active. What the description throws leaves
  // this call after the rectangle is painted.
  void Draw(QPainter& painter, const SelectionRectPrepare& prepare);

  bool active() const { return m_active; }
  // The rectangle as spanned: press corner and cursor corner, not normalised.
  const QRect& rect() const { return m_rect; }
  // The description window, null outside a painted selection.
  const Tooltip* tooltip() const { return m_tooltip.get(); }

private:
  QRect m_rect;
  bool m_active = false;
  std::unique_ptr<Tooltip> m_tooltip;
};

}  // namespace draw_widget
