#pragma once

#include <QSplitterHandle>

// A splitter handle of the band panel. Besides resizing the panes it takes band drops: a band
// dropped on a handle goes after the pane directly above it. The drop is delivered to that widget
// as it is (a pane, or the placeholder above the first pane, which ignores it). Disabled handles
// (those beside the central line) take nothing. Owned by its splitter. GUI thread only.
class AreasWidgetHandle : public QSplitterHandle
{
  Q_OBJECT

public:
  AreasWidgetHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};
