/*
 * Shows one band of another view magnified, with a grid and A-scan marks painted on top.
 * UpdateLens copies the band's parameters, scale and coordinate from the main view, then rebuilds
 * the tick lists; the widget's own cursor updates and resizes rebuild them as well. post_draw
 * reads those lists and the marks, so both must be current before a repaint.
 */
#include "draw_widget/draw_data_lens_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QFont>
#include <QPainter>
#include <QPen>

#include "draw_widget/draw_data_widget_param.h"
#include "utils/text_conversion.h"

DrawDataLensWidget::DrawDataLensWidget(QWidget* parent) : DrawDataWidget(parent) {}

bool DrawDataLensWidget::UpdateLens(const DrawDataWidget& main, bool reset)
{
  const int h = getResolution().height();
  const LastPos& main_pos = main.GetLastPos();
  if (!data() || h < 10 || !main_pos.area)
    return false;
  // From here on the lens already holds the main view's parameters, even if the band height turns
  // out to be 0.
  const int band_px = params().PrepareLens(main.GetWidgetParams(), *main_pos.area, h);
  if (band_px == 0)
    return false;
  // Without a reset the lens keeps its present scale. The flag survives the early returns above,
  // so a pending reset waits for the first update that succeeds.
  if (reset || m_fresh_scale) {
    // A band of 100 px at main scale 5'000 in a lens 500 px high gives 1'000. The product is taken
    // in 64 bits, and the clamp lifts a quotient truncated to 0 up to 1.
    const int64_t scale = int64_t{band_px} * main.GetScale() / h;
    position_model().SetScale(static_cast<int>(std::clamp<int64_t>(scale, 1, INT32_MAX)),
                              data_draw::WndAnchor::Left());
    m_fresh_scale = false;
  }
  position_model().SetCoord(main_pos.mm);
  updateTicks();
  LastPos& own = last_pos();
  // The lens has a single band, so its own area is 0 whichever band the main cursor is in.
  own.area = 0;
  own.mm = main_pos.mm;
  emit cursor_position(0, static_cast<int>(std::lround(main_pos.mm)), 0);
  return true;
}

std::pair<int, int> DrawDataLensWidget::GetDelays() const
{
  areas::Calc::Bar delays(0, 0);
  // Without a bar both delays are 0; updateTicks takes equal ends as no range and leaves the
  // vertical list empty.
  if (!GetAreas().GetBar(0, &delays))
    delays = areas::Calc::Bar(0, 0);
  if (GetDrawParams().delays_greater_below)
    return {delays.a, delays.b};
  return {delays.b, delays.a};
}

std::vector<TickGenerator::Tick> DrawDataLensWidget::GetTicks(bool vertical) const
{
  return vertical ? m_vertical_ticks : m_horizontal_ticks;
}

void DrawDataLensWidget::SetAscanCoords(const std::vector<AscanCoord>& coords)
{
  if (coords == m_ascan_coords)
    return;
  m_ascan_coords = coords;
  update();
}

void DrawDataLensWidget::SetShowGrid(bool shown, const QColor& color)
{
  m_show_grid = shown;
  m_grid_color = color;
  update();
}

void DrawDataLensWidget::updateTicks()
{
  m_vertical_ticks.clear();
  m_horizontal_ticks.clear();
  const QSize size = getResolution();
  const auto [top, bottom] = GetDelays();
  if (top != bottom && size.height() > 10)
    m_vertical_ticks = TickGenerator::get_tics(top, bottom, 10, size.height());
  const auto [left, right] = GetCoords();
  m_horizontal_ticks = TickGenerator::get_tics(left, right, 10, size.width());
  // Emitted last, so a slot reading GetTicks finds both lists rebuilt.
  emit lens_tick_updated();
}

void DrawDataLensWidget::update_last_pos()
{
  // The base class goes first, so the ticks are computed from the updated position.
  DrawDataWidget::update_last_pos();
  updateTicks();
}

void DrawDataLensWidget::resizeGL(int w, int h)
{
  DrawDataWidget::resizeGL(w, h);
  update();
  update_last_pos();
}

// Compares the incoming columns, not the shifted ones: 5, 5, 5, 9 gives 5, 6, 7, 9. Equal columns
// that are not next to each other stay as they are.
std::vector<int> DrawDataLensWidget::fan_out(const std::vector<int>& columns)
{
  std::vector<int> result;
  result.reserve(columns.size());
  int counter = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0 && columns[i] == columns[i - 1])
      ++counter;
    else
      counter = 0;
    result.push_back(columns[i] + counter);
  }
  return result;
}

void DrawDataLensWidget::post_draw(QSize size)
{
  QPainter painter(this);
  painter.beginNativePainting();
  // Ending a native section makes the painter restore the GL state it relies on, which the drawing
  // done before may have changed.
  painter.endNativePainting();
  painter.save();
  // Ticks and columns are device pixels; the painter works in logical ones.
  const int ratio = std::max(1, devicePixelRatio());
  if (ratio != 1)
    painter.scale(1.0 / ratio, 1.0 / ratio);
  // Lines through pixel centres: the GL paint engine would otherwise put an aliased vertical
  // line one column left of its tick.
  painter.translate(0.5, 0.5);
  const int w = size.width();
  const int h = size.height();

  if (m_show_grid) {
    QPen pen(m_grid_color);
    // Width 0 is a cosmetic pen: one device pixel wide whatever the painter's scale.
    pen.setWidth(0);
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
    QVector<QLine> lines;
    for (const auto& tick : m_vertical_ticks)
      if (tick.major)
        lines.append(QLine(0, tick.pos, w, tick.pos));
    for (const auto& tick : m_horizontal_ticks)
      if (tick.major)
        lines.append(QLine(tick.pos, 0, tick.pos, h));
    painter.drawLines(lines);
  }

  QFont font(QStringLiteral("Courier New"));
  font.setPointSize(8);
  painter.setFont(font);
  std::vector<int> columns;
  columns.reserve(m_ascan_coords.size());
  for (const auto& mark : m_ascan_coords) {
    // The channel's shift is taken off before the conversion: a mark at 1'200 mm with a shift of
    // 30 is drawn at 1'170.
    const int shift = GetShifts().get(mark.key, 0);
    columns.push_back(position().GetPX(static_cast<double>(mark.coord) - shift));
  }
  columns = fan_out(columns);
  const int y = GetLastPos().y;
  const int flags = Qt::AlignLeft | Qt::AlignVCenter;
  for (size_t i = 0; i < m_ascan_coords.size(); ++i) {
    const AscanCoord& mark = m_ascan_coords[i];
    const int x = columns[i];
    const QString label = utils::from_utf8(mark.label.c_str());
    QPen pen(mark.color);
    pen.setWidth(0);
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
    // Saved for each mark because translate and rotate accumulate. It holds the pixel-ratio scale
    // and the half-pixel offset, which the dotted lines below still need.
    const QTransform base = painter.transform();
    painter.translate(x, y);
    painter.rotate(-90);
    const QRect r = painter.boundingRect(QRect(), flags, label);
    painter.drawText(r, flags, label);
    painter.setTransform(base);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    // After the rotation the label's x axis points up the screen, so r.right() measures upwards
    // from y. With y = 200 and r from 0 to 49, the line stops at 149 and resumes at 202, leaving a
    // gap for the text.
    painter.drawLine(x, 0, x, y - r.right() - 2);
    painter.drawLine(x, y + r.left() + 2, x, h);
  }
  painter.restore();
}
