#include "areas/areas_widget_handle.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>

#include "areas/area_item_widget.h"

AreasWidgetHandle::AreasWidgetHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
  setAcceptDrops(true);
}

void AreasWidgetHandle::dragEnterEvent(QDragEnterEvent* event)
{
  if (event->mimeData()->hasFormat(AreaItemWidget::MimeDataKeyMoveArea())) {
    event->setDropAction(event->proposedAction());
    event->accept();
  } else {
    event->ignore();
  }
}

void AreasWidgetHandle::dropEvent(QDropEvent* event)
{
  event->ignore();
  if (!event->mimeData()->hasFormat(AreaItemWidget::MimeDataKeyMoveArea()))
    return;
  QSplitter* owner = splitter();
  const int index = owner->indexOf(this);
  if (index < 1)
    return;
  // Straight to the widget's handler: during a drag the application routes every drop to the
  // drag's current target, which is this handle, so sending it through the application would
  // come back here.
  QObject* above = owner->widget(index - 1);
  static_cast<QObject*>(above)->event(event);
}

void AreasWidgetHandle::paintEvent(QPaintEvent*)
{
  QPainter(this).fillRect(rect(), Qt::red);
}
