#include "app/read_out_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyle>

ReadOutLabel::ReadOutLabel(QWidget* parent) : QLabel(parent)
{
  // Read-outs carry script and server results: never taken for HTML.
  setTextFormat(Qt::PlainText);
}

void ReadOutLabel::Show(const QString& text)
{
  if (text != this->text()) {
    setText(text);
    m_has_text = true;
  }
  // Measured once per text: for the text shown already this is a comparison.
  const int width = sizeHint().width();
  if (width > minimumWidth())
    setMinimumWidth(width);
}

QSize ReadOutLabel::sizeHint() const
{
  // Until it is given a text, a QLabel's hints are those of a label with no contents.
  if (!m_has_text)
    return QLabel::sizeHint();
  ensurePolished();
  const QString& shown = text();
  if (!m_measured_valid || shown != m_measured_text) {
    // The bounding rectangle QLabel takes for a line of plain text. Its width is the text's
    // width rounded up whatever the rectangle's width, so one measure serves both hints.
    const Qt::Alignment direction = QStyle::visualAlignment(
        shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    const int flags = int(direction & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    m_measured = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), flags, shown).size();
    m_measured_text = shown;
    m_measured_valid = true;
  }
  const QMargins margins = contentsMargins();
  return (m_measured + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
      .expandedTo(minimumSize());
}

QSize ReadOutLabel::minimumSizeHint() const
{
  if (!m_has_text)
    return QLabel::minimumSizeHint();
  // One line that never wraps is as narrow as it is wide.
  return sizeHint();
}

void ReadOutLabel::changeEvent(QEvent* event)
{
  switch (event->type()) {
  case QEvent::FontChange:
  case QEvent::StyleChange:
  case QEvent::LayoutDirectionChange:
    m_measured_valid = false;
    break;
  default:
    break;
  }
  QLabel::changeEvent(event);
}
