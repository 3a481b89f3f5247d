#pragma once

#include <cstdint>
#include <vector>

#include <QColor>
#include <QWidget>

#include "quorvex_data_lib/records.h"
#include "scripts/get_channel_hws_desc.h"
#include "utils/tick_generator.h"

class QPainter;

// The A-scans of one coordinate: per channel, echo amplitude against delay, drawn as an outlined,
// translucently filled profile in the channel's colour, over a grid on the major ticks (with a
// heavy line at amplitude value 0) and under an optional gain curve.
//
// Amplitude runs on the linear 0..255 scale or in dB (log_min..log_max, amplitude 22 = 0 dB);
// delay runs from delay_min to delay_max across the width. The widget computes its axis ticks
// and emits ticks_changed after every recomputation, so the owner can copy them to its rulers.
// The owner fills the public members and entries and calls update(); nothing here repaints by
// itself except SetDelayRange and SetMinAmpl.
//
// An empty or inverted delay range, or one wider than a 16-bit delay can span (kMaxDelaySpan),
// paints only the background. Gain-curve values are clamped before any integer conversion, so
// a script's NaN or huge numbers draw at the plot's edges. GUI thread only.
class AScanWidget : public QWidget
{
  Q_OBJECT

public:
  struct Entry
  {
    QColor color;
    std::vector<quorvex_data_lib::Ultrasound::Sample> samples;
    int delay_offset = 0;  // subtracted from every sample delay
  };

  // The widest delay range plotted: every value an int16_t delay can take.
  static constexpr int64_t kMaxDelaySpan = 65535;

  explicit AScanWidget(QWidget* parent = nullptr);

  // Empties the entries and the gain curve; no repaint.
  void ClearAscans();
  // Appends one entry (drawn over the earlier ones); no repaint.
  void AddAscan(const QColor& color,
                const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples, int delay_offset);
  // Stores the range (the caller orders it), recomputes the ticks, repaints.
  void SetDelayRange(int delay_min, int delay_max);
  // ampl_min := min(max(linear - 2, 0), ampl_max - 1); log_min := min(db - 1, log_max - 1);
  // recomputes the ticks, repaints.
  void SetMinAmpl(int linear, int db);
  // Recomputes the ticks; no repaint.
  void SetLogLvl(bool log);
  // Replaces the gain curve; no repaint. A curve of fewer than two points is not drawn.
  void SetHwsCurve(const std::vector<scripts::HwsCurvePoint>& points, const QColor& color);

  // Row of an amplitude for a plot `height` pixels high (height means "below the last row").
  int ampl2y(int height, int ampl) const;
  // A gain-curve point in delay steps from delay_min (x) and pixels (y).
  QPointF curvePoint2QPoint(int height, const scripts::HwsCurvePoint& point) const;

  std::vector<Entry> ascans;
  int delay_min = 0;
  int delay_max = 0;
  QColor bg_color = Qt::white;
  QColor grid_color = Qt::black;
  bool bars = false;
  // Carried for the owner; the A-scan grid is drawn either way.
  bool show_grid = true;
  bool log_lvl = false;
  double log_min = -16.0;
  double log_max = 22.0;
  int ampl_max = 255;
  int ampl_min = 0;
  std::vector<TickGenerator::Tick> delay_ticks;
  std::vector<TickGenerator::Tick> ampl_ticks;
  std::vector<scripts::HwsCurvePoint> curve_points;
  QColor curve_color = Qt::black;

signals:
  void ticks_changed();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void update_ticks();
  void draw_grid(QPainter& painter, int w, int h) const;
  void draw_curve(QPainter& painter, int h) const;
  // True when the range can be drawn: delay_min < delay_max within kMaxDelaySpan.
  bool range_drawable() const;
};
