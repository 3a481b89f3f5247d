#include "widgets/ruler_widget.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace {

// The length of a tick mark.
constexpr int kMark = 8;
// Pixels kept free between two labels.
constexpr int kLabelGap = 4;

// The room a vertical ruler keeps free between the end of its marks (which cover kMark + 1
// pixels) and its labels, and after its labels: a space's width in its font, as between two
// words. Closer, a mark at a label's middle reads as its minus sign ("-100"), and a label runs
// into the marks of a ruler beside it ("100-50").
int side_room(const QFontMetrics& metrics)
{
  return std::max(kLabelGap, metrics.horizontalAdvance(QLatin1Char(' ')));
}

// The start of a box of `size` centred on `centre` along [0, length), moved in where it would
// come closer than a pixel to an end (a box longer than that starts at 1).
int place_inside(int centre, int size, int length)
{
  return std::max(1, std::min(centre - size / 2, length - 1 - size));
}

}  // namespace

RulerWidget::RulerWidget(QWidget* parent) : QFrame(parent) {}

bool RulerWidget::SetTicks(const std::vector<TickGenerator::Tick>& ticks)
{
  if (m_ticks && *m_ticks == ticks)
    return false;
  m_ticks = ticks;
  // A vertical ruler asks for the width of its widest label.
  if (m_vertical)
    updateGeometry();
  update();
  return true;
}

std::vector<TickGenerator::Tick> RulerWidget::processed() const
{
  std::vector<TickGenerator::Tick> ticks = m_ticks.value_or(std::vector<TickGenerator::Tick>{});
  if (m_processor)
    m_processor(ticks);
  return ticks;
}

QRect RulerWidget::units_box() const
{
  if (m_units.isEmpty())
    return {};
  const QFontMetrics metrics(font());
  const int align =
      m_vertical ? (Qt::AlignHCenter | Qt::AlignBottom) : (Qt::AlignLeft | Qt::AlignVCenter);
  const QRect text = metrics.boundingRect(rect(), align, m_units);
  const int w = width();
  const int h = height();
  return m_vertical ? QRect(QPoint(0, text.top() - 4), QPoint(w - 1, text.bottom()))
                    : QRect(QPoint(text.left(), 0), QPoint(text.right() + 4, h - 1));
}

std::vector<RulerWidget::Label> RulerWidget::Labels() const
{
  const QFontMetrics metrics(font());
  const int w = width();
  const int h = height();
  const QRect caption = units_box();

  std::vector<TickGenerator::Tick> majors;
  for (const TickGenerator::Tick& tick : processed())
    if (tick.major)
      majors.push_back(tick);
  std::stable_sort(majors.begin(), majors.end(),
                   [](const auto& a, const auto& b) { return a.pos < b.pos; });
  // The step between majors: their smallest distance in value.
  int64_t step = 0;
  for (size_t i = 1; i < majors.size(); ++i) {
    const int64_t d = std::llabs(int64_t{majors[i].value} - majors[i - 1].value);
    if (d > 0 && (step == 0 || d < step))
      step = d;
  }

  // The labels of the ticks whose label stays clear of the units caption.
  std::vector<std::pair<int32_t, Label>> all;
  all.reserve(majors.size());
  for (const TickGenerator::Tick& tick : majors) {
    Label label{QString::number(tick.value), {}};
    const int p = m_pos_offset + tick.pos;
    const QSize size(metrics.horizontalAdvance(label.text), metrics.height());
    if (m_vertical) {
      // Right of the marks where the ruler is wide enough, else moved in from its right edge.
      const int left = std::max(1, std::min(kMark + 1 + side_room(metrics), w - 1 - size.width()));
      label.box = QRect(QPoint(left, place_inside(p, size.height(), h)), size);
    } else {
      const int top = m_tick_rev ? 0 : kMark;
      const int bottom = m_tick_rev ? h - 1 - kMark : h - 1;
      label.box =
          QRect(QPoint(place_inside(p, size.width(), w), top),
                QSize(size.width(), std::max(0, std::min(size.height(), bottom - top + 1))));
    }
    if (caption.isEmpty() || !label.box.intersects(caption))
      all.emplace_back(tick.value, std::move(label));
  }

  // Every n-th value, n = 1, 2, 5, 10, 20, ...: the first n whose labels stand apart.
  std::vector<Label> shown;
  const int64_t bases[] = {1, 2, 5};
  // Beyond 2^33 steps (values span at most 2^32) at most one label is left: the loop ends there.
  for (int64_t decade = 1; decade <= (int64_t{1} << 33); decade *= 10)
    for (const int64_t base : bases) {
      const int64_t n = base * decade;
      shown.clear();
      for (size_t i = 0; i < all.size(); ++i)
        if (step > 0 ? int64_t{all[i].first} % (n * step) == 0 : int64_t(i) % n == 0)
          shown.push_back(all[i].second);
      // With no value a multiple of n steps, every n-th label from the first.
      if (shown.empty())
        for (size_t i = 0; i < all.size(); i += size_t(std::min<int64_t>(n, int64_t(all.size()))))
          shown.push_back(all[i].second);
      bool apart = true;
      for (size_t i = 1; i < shown.size() && apart; ++i) {
        const QRect& a = shown[i - 1].box;
        const QRect& b = shown[i].box;
        apart = m_vertical ? b.top() - a.bottom() > kLabelGap : b.left() - a.right() > kLabelGap;
      }
      if (apart || shown.size() <= 1)
        return shown;
    }
  shown.resize(std::min<size_t>(shown.size(), 1));
  return shown;
}

QSize RulerWidget::sizeHint() const
{
  QSize hint = QFrame::sizeHint();
  if (!m_vertical)
    return hint;
  const QFontMetrics metrics(font());
  // Room for two digits and a sign when there are no ticks yet.
  int widest = metrics.horizontalAdvance(QStringLiteral("-00"));
  for (const TickGenerator::Tick& tick : processed())
    if (tick.major)
      widest = std::max(widest, metrics.horizontalAdvance(QString::number(tick.value)));
  const int room = side_room(metrics);
  if (!m_units.isEmpty())
    widest = std::max(widest, metrics.horizontalAdvance(m_units) - kMark - 1 - 2 * room);
  hint.setWidth(std::max(hint.width(), kMark + 1 + room + widest + room));
  return hint;
}

QSize RulerWidget::minimumSizeHint() const
{
  return m_vertical ? QSize(sizeHint().width(), QFrame::minimumSizeHint().height())
                    : QFrame::minimumSizeHint();
}

void RulerWidget::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);

  QPen pen(Qt::black);
  pen.setWidth(0);
  pen.setStyle(Qt::SolidLine);
  painter.setPen(pen);
  painter.setFont(font());

  const int h = height();
  for (const auto& tick : processed()) {
    const int p = m_pos_offset + tick.pos;
    if (m_vertical)
      painter.drawLine(0, p, kMark, p);
    else if (m_tick_rev)
      painter.drawLine(p, h - kMark, p, h);
    else
      painter.drawLine(p, 0, p, kMark);
  }
  for (const Label& label : Labels())
    painter.drawText(label.box, Qt::AlignCenter, label.text);

  if (m_units.isEmpty())
    return;
  const int align =
      m_vertical ? (Qt::AlignHCenter | Qt::AlignBottom) : (Qt::AlignLeft | Qt::AlignVCenter);
  painter.fillRect(units_box(), Qt::white);
  painter.drawText(rect(), align, m_units);
}
