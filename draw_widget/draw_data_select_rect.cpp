/*
 * Handles a selection rectangle dragged with the mouse and a tooltip describing it. A matching
 * press starts it, moves drag its free corner, and Draw, called while painting, outlines it and
 * shows the text from SelectionRectPrepare. The tooltip is created by the first Draw of a
 * selection and destroyed on release; in between it follows the cursor on its own timer.
 */
#include "draw_widget/draw_data_select_rect.h"

#include <optional>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QTimer>

#include "draw_widget/gesture.h"
#include "draw_widget/selection_rect_prepare.h"
#include "utils/text_conversion.h"

namespace draw_widget {

namespace {

constexpr int kTooltipPeriodMs = 30;

// A black dotted (or dashed) outline over a white one: visible on any background.
void draw_selection_rect(QPainter& painter, const QRect& rect, Qt::PenStyle style)
{
  // The solid white line must come first: it shows through the gaps of the black pattern drawn
  // over it.
  QPen pen(QBrush(Qt::white), 0, Qt::SolidLine);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect);
  pen.setStyle(style);
  pen.setColor(Qt::black);
  painter.setPen(pen);
  painter.drawRect(rect);
}

QPoint rounded(const QMouseEvent* event)
{
  return event->localPos().toPoint();
}

}  // namespace

// A parentless window, so the edges of the view do not clip it. The timer is its child and is
// deleted with it.
DrawDataSelectRect::Tooltip::Tooltip()
    : QLabel(nullptr, Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint),
      m_timer(new QTimer(this))
{
  setStyleSheet("background-color: white; color: black; padding: 3px; "
                "font-family: 'Courier New'; font-size: 9pt;");
  connect(m_timer, &QTimer::timeout, this, &Tooltip::updatePosition);
  m_timer->start(kTooltipPeriodMs);
}

// Right of and below the cursor by default; each axis flips separately when the tooltip would not
// fit. With the cursor at x = 1900, a width of 100 and a right edge of 1919, 2010 is too far, so x
// becomes 1790.
QPoint DrawDataSelectRect::Tooltip::Place(QPoint cursor, QSize size, const QRect& avail)
{
  int x = cursor.x() + 10;
  if (cursor.x() + 10 + size.width() > avail.right())
    x = cursor.x() - size.width() - 10;
  int y = cursor.y() + 20;
  if (cursor.y() + 20 + size.height() > avail.bottom())
    y = cursor.y() - size.height() - 10;
  return {x, y};
}

void DrawDataSelectRect::Tooltip::updatePosition()
{
  const QPoint cursor = QCursor::pos();
  const QScreen* screen = QGuiApplication::screenAt(cursor);
  // With no screen under the cursor the tooltip stays where it was.
  if (!screen)
    return;
  move(Place(cursor, size(), screen->availableGeometry()));
}

DrawDataSelectRect::DrawDataSelectRect() = default;
DrawDataSelectRect::~DrawDataSelectRect() = default;

bool DrawDataSelectRect::MousePress(QMouseEvent* event, int select_gesture)
{
  if (!MatchesGesture(event, select_gesture))
    return false;
  const QPoint p = rounded(event);
  // A bottom-right corner one pixel before the top-left makes a QRect of zero width and height, so
  // a press without a move selects nothing.
  m_rect = QRect(p, p - QPoint(1, 1));
  m_active = true;
  return true;
}

bool DrawDataSelectRect::MouseMove(QMouseEvent* event, int select_gesture)
{
  if (!m_active || !MatchesGesture(event, select_gesture))
    return false;
  // The corner may pass left of or above the start; Draw normalizes the rectangle, and m_rect
  // keeps the drag direction.
  m_rect.setBottomRight(rounded(event));
  return true;
}

// Ends the selection whatever the gesture, and does no harm when none is active.
void DrawDataSelectRect::MouseRelease()
{
  m_active = false;
  m_tooltip.reset();
}

void DrawDataSelectRect::Draw(QPainter& painter, const SelectionRectPrepare& prepare)
{
  if (!m_active)
    return;
  const QRect rect = m_rect.normalized();
  painter.save();
  draw_selection_rect(painter, rect, Qt::DotLine);
  painter.restore();

  std::optional<QRect> sub;
  const std::string text = prepare.GetDesc(rect, sub);
  if (sub) {
    painter.save();
    draw_selection_rect(painter, sub->normalized(), Qt::DashLine);
    painter.restore();
  }

  if (!m_tooltip)
    m_tooltip = std::make_unique<Tooltip>();
  m_tooltip->setText(utils::from_utf8(text));
  // Resized after each text change, since the next timer tick places the tooltip by its size.
  m_tooltip->adjustSize();
  m_tooltip->show();
}

}  // namespace draw_widget
