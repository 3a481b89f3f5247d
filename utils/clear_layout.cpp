/*
 * Empties a layout from the front: the remaining items move up, so takeAt(0) eventually returns
 * null.
 */
#include "utils/clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace utils {

void clear_layout(QLayout* layout)
{
  if (!layout)
    return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace utils
