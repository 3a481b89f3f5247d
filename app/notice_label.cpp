#include "app/notice_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyle>

NoticeLabel::NoticeLabel(QWidget* parent) : QLabel(parent)
{
  // The texts may come from the server one day; never taken for HTML.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette red = palette();
  red.setColor(QPalette::WindowText, QColor(0xc0, 0, 0));
  setPalette(red);
  hide();
}

void NoticeLabel::SetNotice(const QString& text)
{
  setText(text);
  update_tip();
}

void NoticeLabel::SetExplanation(const QString& explanation)
{
  m_explanation = explanation;
  update_tip();
}

bool NoticeLabel::cut() const
{
  return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize NoticeLabel::minimumSizeHint() const
{
  const QMargins margins = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right(),
               QLabel::minimumSizeHint().height());
}

void NoticeLabel::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const QRect room = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
  style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

void NoticeLabel::resizeEvent(QResizeEvent* event)
{
  QLabel::resizeEvent(event);
  update_tip();
}

void NoticeLabel::changeEvent(QEvent* event)
{
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    update_tip();
}

void NoticeLabel::update_tip()
{
  QString tip = cut() ? text() : QString();
  if (!m_explanation.isEmpty())
    tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + m_explanation;
  setToolTip(tip);
}
