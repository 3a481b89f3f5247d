#pragma once

#include <QByteArray>
#include <QRect>
#include <vector>

class QWidget;

namespace utils {

// Restores `geometry` (from QWidget::saveGeometry, possibly empty or unreadable) on `widget`,
// unless the centre of the restored window rectangle (without the frame) then lies on no screen,
// as when it was saved on a monitor that is gone: the widget then gets back the geometry it had
// before the call. A null widget is ignored. GUI thread only.
void safe_restore_geometry(QWidget* widget, const QByteArray& geometry);

// Whether the centre of `window` (QRect::center) lies within one of `screens`, edges included.
bool centre_on_screens(const QRect& window, const std::vector<QRect>& screens);

}  // namespace utils
