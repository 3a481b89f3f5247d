#include "app/read_out_label.h"

#include <algorithm>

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

void ReadOutLabel::Reserve(const QStringList& texts)
{
  ensurePolished();
  const QFontMetrics metrics = fontMetrics();
  QChar widest = QLatin1Char('0');
  for (char digit = '1'; digit <= '9'; ++digit)
    if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
      widest = QLatin1Char(digit);
  const QMargins margins = contentsMargins();
  int width = minimumWidth();
  for (QString text : texts) {
    if (text.isEmpty()) {
      // A QLabel without text is not as narrow as its empty text: it keeps a few pixels.
      QLabel empty;
      empty.setFont(font());
      empty.setAlignment(alignment());
      empty.setContentsMargins(margins);
      width = std::max(width, empty.sizeHint().width());
      continue;
    }
    for (QChar& c : text)
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        c = widest;
    width = std::max(width, measure(text).width() + margins.left() + margins.right());
  }
  if (width > minimumWidth())
    setMinimumWidth(width);
}

void ReadOutLabel::Release()
{
  Show(QString());
  // As wide as a label built without text, which is not as narrow as one whose text was emptied.
  setMinimumWidth(0);
  Reserve({QString()});
}

QSize ReadOutLabel::measure(const QString& text) const
{
  // The bounding rectangle QLabel takes for a line of plain text. Its width is the text's width
  // rounded up whatever the rectangle's width, so one measure serves both hints.
  const Qt::Alignment direction = QStyle::visualAlignment(
      text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
  const int flags = int(direction & ~(Qt::AlignVCenter | Qt::AlignHCenter));
  return fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), flags, text).size();
}

QSize ReadOutLabel::sizeHint() const
{
  // Until it is given a text, a QLabel's hints are those of a label with no contents.
  if (!m_has_text)
    return QLabel::sizeHint();
  ensurePolished();
  const QString& shown = text();
  if (!m_measured_valid || shown != m_measured_text) {
    m_measured = measure(shown);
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
