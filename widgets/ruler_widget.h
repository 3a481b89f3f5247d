#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QFrame>
#include <QRect>
#include <QSize>
#include <QString>

#include "utils/tick_generator.h"

// A passive strip beside a plot: short marks at the tick positions it is told, the values of the
// major ticks, and an optional units caption. It computes no ticks; the plot's owner hands it the
// list, and an unchanged list causes no repaint.
//
// Vertical: marks along the left edge, labels to their right, a space's width clear of the marks
// and (at the ruler's own width) of its right edge. Horizontal: marks along the top
// edge, or the bottom edge with tick_rev, labels centred under (or over) them. Every label lies
// whole inside the ruler (one at an end is moved in) and clear of its neighbours and of the units
// caption, measured in the ruler's font: where the major ticks stand too close for their labels,
// only every n-th value is labelled (`Labels`). A vertical ruler asks for the width of its widest
// label and that room on both sides (sizeHint), so that a layout that lets it grow shows every
// label whole and apart from the marks of a ruler beside it.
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

  // A label as painted: its text and the box it is drawn in.
  struct Label
  {
    QString text;
    QRect box;
  };
  // The labels a repaint draws at the present size and font: of the major ticks (after the
  // processor), the values that are multiples of n times the step between majors, n the first of
  // 1, 2, 5, 10, 20, ... that leaves every pair of neighbouring boxes apart and none over the
  // units caption; each box as large as its text and a pixel clear of the ruler's edges.
  std::vector<Label> Labels() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // Where the units caption is drawn; empty without units.
  QRect units_box() const;
  // The ticks after the processor.
  std::vector<TickGenerator::Tick> processed() const;

  bool m_vertical = true;
  bool m_tick_rev = false;
  std::optional<std::vector<TickGenerator::Tick>> m_ticks;
  int m_pos_offset = 0;
  TickProcessor m_processor;
  QString m_units;
};
