/*
 * Takes the pixmap anew from the stored icon at each resize: a 40 x 30 label gets 30 * 8 / 10 = 24
 * px.
 */
#include "areas/btn_lbl.h"

#include <algorithm>

#include <QResizeEvent>

namespace areas {

BtnLbl::BtnLbl(const QIcon& icon, QWidget* parent) : QLabel(parent), m_icon(icon) {}

void BtnLbl::resizeEvent(QResizeEvent* event)
{
  QLabel::resizeEvent(event);
  const QSize size = event->size();
  const int side = std::min(size.width(), size.height()) * 8 / 10;
  setPixmap(side > 0 ? m_icon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off) : QPixmap());
}

}  // namespace areas
