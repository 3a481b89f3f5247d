#include "app/notice_label.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QSizePolicy>
#include <QStyle>

NoticeLabel::NoticeLabel(QWidget* parent) : QLabel(parent)
{
  // The texts may come from the server one day; never taken for HTML.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette red = palette();
  red.setColor(QPalette::WindowText, QColor(0xc0, 0, 0));
  setPalette(red);
  keep_height_for_width();
  // Moves without a button reach a widget only through those that track the mouse: this one
  // passes them on (QLabel ignores them), so that the widget under the notice still follows the
  // cursor while the notice shows its tool tip.
  setMouseTracking(true);
  hide();
}

void NoticeLabel::SetNotice(const QString& text)
{
  SetNotice(QStringList{text}, QString());
}

void NoticeLabel::SetNotice(const QStringList& sentences, const QString& cuttable)
{
  m_sentences = sentences;
  m_cuttable = cuttable;
  setText(sentences.join(QLatin1Char(' ')));
  keep_height_for_width();
  updateGeometry();
  update_tip();
}

void NoticeLabel::SetExplanation(const QString& explanation)
{
  m_explanation = explanation;
  update_tip();
}

NoticeLabel::Lines NoticeLabel::lines_for(int width) const
{
  const QFontMetrics metrics = fontMetrics();
  const QString whole = text();
  if (metrics.horizontalAdvance(whole) <= width)
    return {{whole}, false};
  Lines out;
  for (const QString& line : m_sentences.size() > 1 ? m_sentences : QStringList{whole}) {
    if (metrics.horizontalAdvance(line) <= width) {
      out.lines.push_back(line);
      continue;
    }
    out.cut = true;
    const int at = m_cuttable.isEmpty() ? -1 : int(line.indexOf(m_cuttable));
    if (at >= 0) {
      const QString before = line.left(at);
      const QString after = line.mid(at + m_cuttable.size());
      const int room = width - metrics.horizontalAdvance(before + after);
      if (room >= metrics.horizontalAdvance(QChar(0x2026))) {
        out.lines.push_back(before + metrics.elidedText(m_cuttable, Qt::ElideMiddle, room) + after);
        continue;
      }
    }
    out.lines.push_back(metrics.elidedText(line, Qt::ElideMiddle, width));
  }
  return out;
}

bool NoticeLabel::cut() const
{
  return lines_for(contentsRect().width()).cut;
}

QStringList NoticeLabel::shown_lines() const
{
  return lines_for(contentsRect().width()).lines;
}

QSize NoticeLabel::minimumSizeHint() const
{
  const QMargins margins = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right(),
               QLabel::minimumSizeHint().height());
}

int NoticeLabel::heightForWidth(int width) const
{
  const QMargins margins = contentsMargins();
  const int lines = int(lines_for(width - margins.left() - margins.right()).lines.size());
  return QLabel::minimumSizeHint().height() + std::max(0, lines - 1) * fontMetrics().lineSpacing();
}

void NoticeLabel::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const QRect room = contentsRect();
  const QString shown = lines_for(room.width()).lines.join(QLatin1Char('\n'));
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
  if (event->type() == QEvent::FontChange) {
    keep_height_for_width();
    update_tip();
  }
}

void NoticeLabel::keep_height_for_width()
{
  // A notice of several sentences takes a line for each where the room is short. QLabel sets
  // the flag to its word wrap whenever its text or font changes: set again after it.
  QSizePolicy policy = sizePolicy();
  if (policy.hasHeightForWidth())
    return;
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void NoticeLabel::update_tip()
{
  QString tip = cut() ? text() : QString();
  if (!m_explanation.isEmpty())
    tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + m_explanation;
  setToolTip(tip);
}
