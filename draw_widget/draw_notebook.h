#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include "areas/calc.h"
#include "quorvex_data_lib/records.h"

class Data;
class QMouseEvent;
class QPainter;
class QPoint;
class QWidget;

namespace draw_widget {

// The notebook records of the open recording shown on a data view: one icon and one dotted
// vertical line per record whose mark coordinate lies in the visible range, hit tests for the
// view's context menu and double-click, and an HTML tool tip for the record under the mouse.
//
// Marks keep record ids, never pointers into the notebook store: every use looks the record up
// again, so a record removed by a notebook change simply disappears (the view still rebuilds the
// marks after each change). All positions are in the device pixels of the view.
// A QObject only so that its texts are translated in its own context. GUI thread only.
class DrawNotebook : public QObject
{
  Q_OBJECT

public:
  static constexpr int kIconSize = 16;

  struct Mark
  {
    int x = 0;    // column of the mark coordinate
    QRect rect;   // icon rectangle, kIconSize square, centred on x
    int id = -1;  // notebook record id
  };

  DrawNotebook();
  ~DrawNotebook() override;

  // Stores the recording (not owned, may be null) and drops all marks.
  void SetData(Data* data);

  // Rebuilds the marks for a view of `size` showing `coords` (mm at the left and right edge);
  // the icons sit on the middle of the central line `line`, or at the top without one.
  // No recording, an empty view or an empty range give no marks.
  void UpdateCoords(QSize size, std::pair<double, double> coords,
                    std::optional<areas::Calc::Bar> line);

  // Paints every mark: a dotted line over the full height (red for records in the report,
  // grey otherwise), then the icon.
  void Draw(QSize size, QPainter& painter) const;

  // The record of the first mark whose icon contains the point (edges included), or null.
  // The pointer lives in the notebook store and is valid until the store changes.
  const quorvex_data_lib::NotebookRecord* pt2crecord(const QPoint& pt) const;

  // Shows the record description as a tool tip when `pos` (device pixels) is on a mark.
  void mouseMoveEvent(QWidget* view, const QPoint& pos) const;

  const std::vector<Mark>& marks() const { return m_marks; }

  // Column of a mark coordinate in a view `width` pixels wide showing left..right; none outside
  // the range or when the view or range is empty.
  static std::optional<int> MarkColumn(int width, double mark, double left, double right);

  // The tool-tip text of a record: an HTML table; the record's texts are HTML-escaped.
  static QString Describe(const quorvex_data_lib::NotebookRecord& record);

private:
  const quorvex_data_lib::NotebookRecord* find(int id) const;

  QIcon m_icon;
  Data* m_data = nullptr;
  std::vector<Mark> m_marks;
};

}  // namespace draw_widget
