#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QFrame>
#include <QString>

#include "utils/tick_generator.h"

// A passive strip beside a plot: short marks at the tick positions it is told, the values of the
// major ticks, and an optional units caption. It computes no ticks; the plot's owner hands it the
// list, and an unchanged list causes no repaint.
//
// Vertical: marks along the left edge, labels to their right. Horizontal: marks along the top
// edge, or the bottom edge with tick_rev, labels centred under (or over) them.
// The setters store their value only and schedule no repaint; the owner sets them once before
// the ruler is shown (the units text may change later and shows with the next tick change).
// GUI thread only.
class RulerWidget : public QFrame
{
  Q_OBJECT

public:
  using TickProcessor = std::function<void(std::vector<TickGenerator::Tick>&)>;

  explicit RulerWidget(QWidget* parent = nullptr);

  void SetVertical(bool vertical) { m_vertical = vertical; }
  void SetTickRev(bool rev) { m_tick_rev = rev; }
  void SetUnits(QString units) { m_units = std::move(units); }
  void SetPosOffset(int offset) { m_pos_offset = offset; }
  // Applied to a copy of the ticks at each repaint; the stored list is never changed, so the
  // change test of SetTicks always compares unprocessed lists.
  void SetTickProcessor(TickProcessor processor) { m_processor = std::move(processor); }

  // False (and nothing else) when the ruler already holds an equal list; otherwise stores a copy,
  // schedules a repaint and returns true. An empty list is stored like any other.
  bool SetTicks(const std::vector<TickGenerator::Tick>& ticks);

  const std::optional<std::vector<TickGenerator::Tick>>& ticks() const { return m_ticks; }
  const QString& units() const { return m_units; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_vertical = true;
  bool m_tick_rev = false;
  std::optional<std::vector<TickGenerator::Tick>> m_ticks;
  int m_pos_offset = 0;
  TickProcessor m_processor;
  QString m_units;
};
