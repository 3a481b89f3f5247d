#pragma once

#include <QSplitterHandle>

// A splitter handle of the band panel. Besides resizing the panes it takes band drops: a band
// dropped on a handle goes after the pane directly above it. The drop is delivered to that widget
// as it is (a pane, or the placeholder above the first pane, which ignores it). Disabled handles
// (those beside the central line) take nothing. It paints itself red, enabled or not; a style
// sheet on the splitter would draw it so too, but would put every widget of every pane under the
// style-sheet style, whose polishing made each rebuild of the panel several times dearer. Owned
// by its splitter. GUI thread only.
class AreasWidgetHandle : public QSplitterHandle
{
  Q_OBJECT

public:
  AreasWidgetHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};
