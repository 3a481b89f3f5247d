#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QColor>

#include "channels/channel_key.h"
#include "draw_widget/draw_data_widget.h"
#include "utils/tick_generator.h"

// The magnified view inside the lens window: a DrawDataWidget showing the one band under the
// main view's cursor, stretched to the full lens height and centred on the main cursor's
// coordinate. Over the data it draws a grid on the major ticks of both axes (while shown) and
// labelled dotted vertical marks at the A-scan positions the lens window gives it.
//
// It keeps the tick lists of its axes (device pixels; the delay axis from the top, the coordinate
// axis from the left) for the window's rulers and emits lens_tick_updated, synchronously, each
// time it rebuilds them: on every UpdateLens and on every cursor update of its own (mouse moves,
// resizes). UpdateLens does not repaint; the window repaints after applying its hidden channels.
// GUI thread only.
class DrawDataLensWidget : public DrawDataWidget
{
  Q_OBJECT

public:
  struct AscanCoord
  {
    int coord = 0;  // mm, before shift
    data::ChannelKey key;
    QColor color;
    std::string label;  // UTF-8

    bool operator==(const AscanCoord&) const = default;
  };

  explicit DrawDataLensWidget(QWidget* parent = nullptr);

  // Follows the band under the main view's cursor. False, changing nothing, without a recording,
  // below 10 device pixels of height or with the main cursor outside every band; false after
  // taking the parameters when the main layout has no bar for that band. With `reset` or a
  // pending fresh scale the lens takes the main scale magnified by lens height / band height.
  bool UpdateLens(const DrawDataWidget& main, bool reset);
  // Delays at the top and at the bottom row of the lens band.
  std::pair<int, int> GetDelays() const;
  std::vector<TickGenerator::Tick> GetTicks(bool vertical) const;
  void ResetScale() { m_fresh_scale = true; }
  // Replaces the marks and repaints, unless the list equals the current one.
  void SetAscanCoords(const std::vector<AscanCoord>& coords);
  void SetShowGrid(bool shown, const QColor& color);

  const std::vector<AscanCoord>& ascan_coords() const { return m_ascan_coords; }
  bool grid_shown() const { return m_show_grid; }

  // The columns the marks are drawn at: a mark on the column of the mark before it moves one
  // pixel further right than that one, so marks on one pixel fan out.
  static std::vector<int> fan_out(const std::vector<int>& columns);

signals:
  void lens_tick_updated();

protected:
  void resizeGL(int w, int h) override;
  void update_last_pos() override;
  void post_draw(QSize size) override;

private:
  void updateTicks();

  std::vector<TickGenerator::Tick> m_vertical_ticks;
  std::vector<TickGenerator::Tick> m_horizontal_ticks;
  bool m_show_grid = false;
  QColor m_grid_color = QColor(0, 0, 0);
  bool m_fresh_scale = true;
  std::vector<AscanCoord> m_ascan_coords;
};
