/*
 * Lets the slider's int value stand for a coordinate in mm through m_mapping, which Open sets from
 * the recording's range. Value changes reach UserMove through the lambda connected in the
 * constructor, except in Jump, which blocks signals. Clicks and previews turn a pixel column into
 * a coordinate with coord_at, and painting goes the other way with mark_column, over a copy of the
 * notebook's marks that UpdateNotebook refreshes.
 */
#include "widgets/data_position_widget.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cmath>

#include "data/data.h"

namespace {

constexpr int kMargin = 5;
constexpr int kUnusable = 11;

const char* const kSliderStyle =
    "QSlider::groove:horizontal { border: none; height: 4px; background: #bbb; margin: 0px; "
    "border-radius: 2px; }"
    "QSlider::handle:horizontal { background: #3498db; border: none; width: 12px; height: 12px; "
    "margin: -4px 0; border-radius: 6px; }"
    "QSlider::sub-page:horizontal { background: #3498db; border-radius: 2px; }"
    "QSlider::add-page:horizontal { background: #e0e0e0; border-radius: 2px; }";

}  // namespace

DataPositionWidget::DataPositionWidget(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
  // Without tracking, move events come only while a button is held, and the hover preview would
  // not show.
  setMouseTracking(true);
  setStyleSheet(QString::fromLatin1(kSliderStyle));
  m_preview = new ImgTooltip(this);
  connect(this, &QSlider::valueChanged, this,
          [this](int value) { emit UserMove(m_mapping.to_coord(value)); });
}

DataPositionWidget::~DataPositionWidget() = default;

DataPositionWidget::Mapping DataPositionWidget::Mapping::For(int32_t first, int32_t last)
{
  Mapping m;
  m.first = first;
  m.last = std::max(first, last);
  const int64_t span = int64_t{m.last} - m.first;
  // The step is rounded up so that at most kMaxSteps steps cover the span: the widest int range,
  // 4294967295 mm, gives step 4. A span above INT_MAX gives at least 2, so identity() is false for
  // it.
  if (span > INT_MAX)
    m.step = (span + kMaxSteps - 1) / kMaxSteps;
  return m;
}

int DataPositionWidget::Mapping::value_min() const
{
  return identity() ? first : 0;
}

int DataPositionWidget::Mapping::value_max() const
{
  if (identity())
    return last;
  const int64_t span = int64_t{last} - first;
  return int((span + step - 1) / step);
}

int DataPositionWidget::Mapping::to_value(int64_t coord) const
{
  const int64_t clamped = std::clamp<int64_t>(coord, first, last);
  if (identity())
    return int(clamped);
  // The last step may be partial, and rounding could then miss the end: a span of 4294967293 with
  // step 4 would give 1073741823, one short of value_max().
  if (clamped == last)
    return value_max();
  return int(std::min<int64_t>((clamped - first + step / 2) / step, value_max()));
}

int DataPositionWidget::Mapping::to_coord(int value) const
{
  if (identity())
    return std::clamp(value, first, last);
  if (value >= value_max())
    return last;
  return int(int64_t{first} + int64_t{std::max(value, 0)} * step);
}

int DataPositionWidget::coord_at(double x, int width, int min, int max)
{
  const double usable = double(width) - kUnusable;
  if (usable <= 0 || min >= max)
    return min;
  // The pointer is rounded to a whole pixel, then counted from the margin. At width 311 there are
  // 300 usable columns, so x = 155 is column 150 and gives 500 in a range of 0..1000.
  const double column = std::floor(x + 0.5) - kMargin;
  if (column <= 0)
    return min;
  if (column >= usable)
    return max;
  return int(std::lround(column / usable * (double(max) - double(min)) + min));
}

int DataPositionWidget::mark_column(int c, int width, int min, int max)
{
  const double usable = double(width) - kUnusable;
  if (usable <= 0 || min >= max || c < min)
    return 0;
  if (c > max)
    return int(kMargin + usable);
  // The inverse of coord_at: at width 311, coordinate 500 in 0..1000 goes back to column 155.
  return int(std::lround((double(c) - min) / (double(max) - double(min)) * usable + kMargin));
}

void DataPositionWidget::Open(Data* data)
{
  int first = 0;
  int last = 0;
  if (data) {
    const auto [start, end] = data->coords();
    first = start;
    // In 64 bits: a range ending near the int limit must not wrap around.
    last = int(std::min<int64_t>(int64_t(end) + data->get_block_len(), INT_MAX));
  }
  m_data = data;
  setEnabled(data != nullptr);
  // The mapping must be in place before setRange and setValue, since both can emit valueChanged
  // and the connected lambda converts the value with m_mapping.
  m_mapping = Mapping::For(first, last);
  setRange(m_mapping.value_min(), m_mapping.value_max());
  setValue(m_mapping.to_value(first));
  UpdateNotebook();
}

int DataPositionWidget::coord() const
{
  return m_mapping.to_coord(value());
}

int DataPositionWidget::range_first() const
{
  return m_mapping.identity() ? minimum() : m_mapping.first;
}

int DataPositionWidget::range_last() const
{
  return m_mapping.identity() ? maximum() : m_mapping.last;
}

void DataPositionWidget::UpdateNotebook()
{
  m_marks.clear();
  if (m_data)
    if (const data::Notebook* notebook = m_data->GetNotebook())
      for (const auto& [id, record] : notebook->records())
        m_marks.push_back(Mark{record.mark_coord, record.included});
  update();
}

void DataPositionWidget::Jump(size_t, int mm, int)
{
  const bool blocked = blockSignals(true);
  setValue(m_mapping.to_value(mm));
  // Puts back the earlier state instead of plain false, so signals a caller had blocked stay
  // blocked.
  blockSignals(blocked);
}

void DataPositionWidget::paintEvent(QPaintEvent* event)
{
  {
    // The inner scope ends this painter before the base class paints the same widget; the groove
    // and handle then come out on top of the marks.
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Included records are drawn second, so they win where two records share a coordinate.
    for (bool included : {false, true}) {
      painter.setPen(included ? QPen(Qt::red, 1, Qt::SolidLine)
                              : QPen(QColor(180, 180, 180), 0.5, Qt::SolidLine));
      for (const Mark& mark : m_marks) {
        if (mark.included != included)
          continue;
        const int x = mark_column(mark.coord, w, range_first(), range_last());
        painter.drawLine(x, 0, x, h);
      }
    }
  }
  QSlider::paintEvent(event);
}

void DataPositionWidget::mouseMoveEvent(QMouseEvent* event)
{
  if (event->buttons() != Qt::NoButton)
    m_preview->hide();
  else
    show_preview(event);
  QSlider::mouseMoveEvent(event);
}

void DataPositionWidget::show_preview(const QMouseEvent* event)
{
  if (!m_image_source)
    return;
  const int c = coord_at(event->localPos().x(), width(), range_first(), range_last());
  const QImage image = m_image_source(QSize(kPreviewWidth, kPreviewHeight), c, kPreviewScale);
  if (image.isNull())
    return;
  m_preview->picture()->setPixmap(QPixmap::fromImage(image));
  m_preview->adjustSize();
  // Placed before every showing, so that the first one after a hide is not left where the
  // previous one was.
  const QPoint p = QCursor::pos();
  if (const QScreen* screen = QGuiApplication::screenAt(p)) {
    const QRect area = screen->availableGeometry();
    const int w = m_preview->width();
    const int h = m_preview->height();
    // The preview goes 10 px right of the pointer, or flips to its left where it would cross the
    // screen's edge: with right edge 1919, pointer at 1700 and w = 300, 2010 is too far, so x =
    // 1390.
    const int x = area.right() < p.x() + 10 + w ? p.x() - w - 10 : p.x() + 10;
    const int y = area.bottom() < p.y() + 20 + h ? p.y() - h - 10 : p.y() + 20;
    m_preview->move(x, y);
  }
  m_preview->show();
}

void DataPositionWidget::mousePressEvent(QMouseEvent* event)
{
  // The value is set before the base class handles the press, so that it works from the handle's
  // new place.
  if (event->button() == Qt::LeftButton)
    setValue(
        m_mapping.to_value(coord_at(event->localPos().x(), width(), range_first(), range_last())));
  QSlider::mousePressEvent(event);
}
