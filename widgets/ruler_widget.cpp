#include "widgets/ruler_widget.h"

#include <QPainter>
#include <QPen>

RulerWidget::RulerWidget(QWidget* parent) : QFrame(parent) {}

bool RulerWidget::SetTicks(const std::vector<TickGenerator::Tick>& ticks)
{
  if (m_ticks && *m_ticks == ticks)
    return false;
  m_ticks = ticks;
  update();
  return true;
}

void RulerWidget::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);

  std::vector<TickGenerator::Tick> ticks = m_ticks.value_or(std::vector<TickGenerator::Tick>{});
  if (m_processor)
    m_processor(ticks);

  QPen pen(Qt::black);
  pen.setWidth(0);
  pen.setStyle(Qt::SolidLine);
  painter.setPen(pen);
  painter.setFont(font());

  const int w = width();
  const int h = height();
  for (const auto& tick : ticks) {
    const int p = m_pos_offset + tick.pos;
    const QString label = QString::number(tick.value);
    if (m_vertical) {
      painter.drawLine(0, p, 8, p);
      if (tick.major)
        painter.drawText(QRect(QPoint(10, p - 10), QPoint(w - 1, p + 9)),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    } else if (m_tick_rev) {
      painter.drawLine(p, h - 8, p, h);
      if (tick.major)
        painter.drawText(QRect(QPoint(p - 50, 0), QPoint(p + 49, h - 9)),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    } else {
      painter.drawLine(p, 0, p, 8);
      if (tick.major)
        painter.drawText(QRect(QPoint(p - 50, 8), QPoint(p + 49, h - 1)),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
  }

  if (m_units.isEmpty())
    return;
  const int align =
      m_vertical ? (Qt::AlignHCenter | Qt::AlignBottom) : (Qt::AlignLeft | Qt::AlignVCenter);
  const QRect text = painter.boundingRect(rect(), align, m_units);
  if (m_vertical)
    painter.fillRect(QRect(QPoint(0, text.top() - 4), QPoint(w - 1, text.bottom())), Qt::white);
  else
    painter.fillRect(QRect(QPoint(text.left(), 0), QPoint(text.right() + 4, h - 1)), Qt::white);
  painter.drawText(rect(), align, m_units);
}
