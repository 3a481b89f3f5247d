/*
 * Plots echo profiles against delay, with a grid and a gain curve, on a linear or decibel scale.
 * Every setter that changes an axis, and every resize, goes through update_ticks, which stores
 * tick positions in pixels for the grid and signals the owner. Painting maps amplitudes to rows
 * through ampl2y for both profiles and curve, so they agree on either scale. Horizontally, both
 * are built in delay steps and the painter's scale stretches them to the width.
 */
#include "lens/ascan_widget.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace {

// Amplitude 22 is 0 dB; non-positive amplitudes stand at -40 dB.
double level_of(int ampl)
{
  return ampl > 0 ? 20.0 * std::log10(ampl / 22.0) : -40.0;
}

// Amplitudes beyond this are far above any plot's top; clamping keeps every conversion defined.
constexpr double kAmplLimit = 1.0e6;

// NaN is handled first because std::clamp would let it through, and converting it to int is
// undefined.
int clamp_to_int(double v)
{
  if (std::isnan(v))
    return 0;
  return static_cast<int>(std::clamp(v, -kAmplLimit, kAmplLimit));
}

}  // namespace

AScanWidget::AScanWidget(QWidget* parent) : QWidget(parent) {}

void AScanWidget::ClearAscans()
{
  ascans.clear();
  curve_points.clear();
}

void AScanWidget::AddAscan(const QColor& color,
                           const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
                           int delay_offset)
{
  ascans.push_back(Entry{color, samples, delay_offset});
}

void AScanWidget::SetDelayRange(int min, int max)
{
  delay_min = min;
  delay_max = max;
  update_ticks();
  update();
}

// Both minimums are held at least 1 below their maximums, which keeps the spans that ampl2y
// divides by positive. With ampl_max 255, a linear value of 10 gives 8 and one of 300 gives 254.
void AScanWidget::SetMinAmpl(int linear, int db)
{
  ampl_min = std::min(std::max(linear - 2, 0), ampl_max - 1);
  log_min = std::min(static_cast<double>(db) - 1.0, log_max - 1.0);
  update_ticks();
  update();
}

void AScanWidget::SetLogLvl(bool log)
{
  log_lvl = log;
  update_ticks();
}

void AScanWidget::SetHwsCurve(const std::vector<scripts::HwsCurvePoint>& points,
                              const QColor& color)
{
  curve_points = points;
  curve_color = color;
}

// Rows count downwards, so the height above the bottom is computed first and then subtracted. On
// the linear scale 0 to 255 with height 100, amplitude 51 is 20 up, row 80. In dB from -16 to 22,
// amplitude 22 is 0 dB, 42 up, row 58. The result is clamped to the plot, so values off the scale
// lie on its edges.
int AScanWidget::ampl2y(int height, int ampl) const
{
  int64_t h = 0;
  if (log_lvl) {
    const double span = log_max - log_min;
    const double f = span > 0 ? std::floor((level_of(ampl) - log_min) / span * height) : 0.0;
    // Clamped while still a double, so the conversion to an integer is always in range.
    h = static_cast<int64_t>(std::clamp(f, -1.0, static_cast<double>(height) + 1.0));
  } else {
    const int64_t span = std::max<int64_t>(1, int64_t{ampl_max} - ampl_min);
    h = (int64_t{ampl} - ampl_min) * height / span;
  }
  h = std::clamp<int64_t>(h, 0, height);
  return height - static_cast<int>(h);
}

QPointF AScanWidget::curvePoint2QPoint(int height, const scripts::HwsCurvePoint& point) const
{
  const double x = static_cast<double>(point.delay) - static_cast<double>(delay_min);
  int ampl = 0;
  const double value = point.value;
  if (point.is_level) {
    // Levels at or below -40 dB become amplitude 0, the reverse of level_of, which gives -40 for
    // it.
    if (std::isnan(value) || value <= -40.0)
      ampl = 0;
    else
      ampl = clamp_to_int(std::pow(10.0, std::min(value, 200.0) / 20.0) * 22.0 + 0.5);
  } else {
    ampl = clamp_to_int(std::round(value));
  }
  return QPointF(x, ampl2y(height, ampl));
}

bool AScanWidget::range_drawable() const
{
  const int64_t span = int64_t{delay_max} - delay_min;
  return span > 0 && span <= kMaxDelaySpan;
}

// Positions depend on the widget's size as well as on the ranges, so both lists are rebuilt
// together, and the signal goes out only once both are complete.
void AScanWidget::update_ticks()
{
  delay_ticks.clear();
  ampl_ticks.clear();
  const int w = width();
  const int h = height();
  if (log_lvl) {
    const double span = log_max - log_min;
    // log_min and log_max are a few tens of dB; the bound only guards against a broken range.
    for (double v = log_min; v <= log_max && v - log_min < 1000.0; v += 1.0) {
      // Steps of 1 dB are rounded to whole values and only multiples of 3 are kept. From -16 to 22
      // with height 100, the first tick is -15 at row 98, by the same formula as ampl2y, so grid
      // and profiles line up.
      const int n = static_cast<int>(std::floor(v + 0.5));
      if (n % 3 != 0)
        continue;
      const int pos = h - static_cast<int>(std::floor((v - log_min) / span * h));
      ampl_ticks.push_back(TickGenerator::Tick{n, pos, true});
    }
  } else {
    // The maximum goes first because amplitude falls from the top row down.
    ampl_ticks = TickGenerator::get_tics(ampl_max, ampl_min, 10, h);
  }
  delay_ticks = TickGenerator::get_tics(delay_min, delay_max, 10, w);
  emit ticks_changed();
}

void AScanWidget::resizeEvent(QResizeEvent*)
{
  update_ticks();
}

void AScanWidget::draw_grid(QPainter& painter, int w, int h) const
{
  QColor color = grid_color;
  color.setAlphaF(0.5);
  QPen pen(color);
  // A width of 0 makes the pen cosmetic: one pixel wide whatever the painter's scale.
  pen.setWidth(0);
  pen.setStyle(Qt::SolidLine);
  painter.setPen(pen);
  QVector<QLine> lines;
  for (const auto& tick : delay_ticks)
    if (tick.major)
      lines.append(QLine(tick.pos, 0, tick.pos, h));
  for (const auto& tick : ampl_ticks) {
    if (!tick.major)
      continue;
    lines.append(QLine(0, tick.pos, w, tick.pos));
    // Two neighbouring rows make this line three pixels thick. On the decibel scale it marks 0 dB,
    // not amplitude 0.
    if (tick.value == 0) {
      lines.append(QLine(0, tick.pos - 1, w, tick.pos - 1));
      lines.append(QLine(0, tick.pos + 1, w, tick.pos + 1));
    }
  }
  painter.drawLines(lines);
}

void AScanWidget::draw_curve(QPainter& painter, int h) const
{
  if (curve_points.size() < 2)
    return;
  QPainterPath path;
  path.moveTo(curvePoint2QPoint(h, curve_points.front()));
  for (size_t i = 1; i < curve_points.size(); ++i)
    path.lineTo(curvePoint2QPoint(h, curve_points[i]));
  QPen pen(curve_color);
  pen.setWidth(0);
  pen.setStyle(Qt::SolidLine);
  painter.strokePath(path, pen);
}

void AScanWidget::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.fillRect(rect(), bg_color);
  // This guards the divisions by d and w below, the int subtraction for d, and the size of bins.
  if (!range_drawable() || w <= 0)
    return;

  // The grid is in pixels and must be drawn before the scale is set. Curve and profiles follow in
  // delay steps, later ones covering earlier ones.
  draw_grid(painter, w, h);

  const int d = delay_max - delay_min;
  // Only x is scaled: with width 500 and 100 delay steps, step 20 falls on pixel 100.
  painter.scale(static_cast<double>(w) / d, 1.0);
  painter.setRenderHint(QPainter::Antialiasing, true);

  draw_curve(painter, h);

  std::vector<int> bins(static_cast<size_t>(d) + 1);
  // One pixel past the width, in delay steps, so the outline's closing vertical falls outside the
  // visible plot.
  const double right_edge = static_cast<double>(w + 1) * d / w;
  for (const Entry& entry : ascans) {
    // The bins are shared by all entries and must be cleared, or one channel's peaks would show in
    // the next.
    std::fill(bins.begin(), bins.end(), 0);
    for (const auto& sample : entry.samples) {
      const int64_t delay =
          std::clamp<int64_t>(int64_t{sample.delay} - entry.delay_offset, delay_min, delay_max);
      int& bin = bins[static_cast<size_t>(delay - delay_min)];
      bin = std::max(bin, static_cast<int>(sample.ampl));
    }
    QPainterPath path(QPointF(0, h));
    for (size_t i = 0; i < bins.size(); ++i) {
      const double y = ampl2y(h, bins[i]);
      const double x = static_cast<double>(i);
      if (bars) {
        // A bar is a flat top one step wide, centred on its delay.
        path.lineTo(x - 0.5, y);
        path.lineTo(x + 0.5, y);
      } else {
        path.lineTo(x, y);
      }
    }
    path.lineTo(right_edge, h);
    path.closeSubpath();
    QColor stroke = entry.color;
    stroke.setAlphaF(0.8);
    QColor fill = entry.color;
    fill.setAlphaF(0.2);
    QPen pen(stroke);
    pen.setWidth(0);
    pen.setStyle(Qt::SolidLine);
    // The translucent fill is rasterised without antialiasing: an antialiased fill of a long
    // profile costs milliseconds per channel, and its soft edge lies under the outline anyway.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, QBrush(fill, Qt::SolidPattern));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(path, pen);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
}
