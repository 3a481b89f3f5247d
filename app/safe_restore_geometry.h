#pragma once

#include <QByteArray>
#include <QRect>
#include <vector>

class QSplitter;
class QWidget;

namespace utils {

// Restores `geometry` (from QWidget::saveGeometry, possibly empty or unreadable) on `widget`,
// unless the centre of the restored window rectangle (without the frame) then lies on no screen,
// as when it was saved on a monitor that is gone: the widget then gets back the geometry it had
// before the call. A null widget is ignored. GUI thread only.
void safe_restore_geometry(QWidget* widget, const QByteArray& geometry);

// Restores `state` (from QSplitter::saveState) on `splitter` when it reads as a splitter state
// whose list of sizes fits in the blob; anything else (empty, damaged, cut short, a size count of
// billions) is ignored and the splitter keeps its sizes. Returns whether the state was restored.
// A null splitter is ignored. GUI thread only.
bool safe_restore_splitter(QSplitter* splitter, const QByteArray& state);

// Whether the centre of `window` (QRect::center) lies within one of `screens`, edges included.
bool centre_on_screens(const QRect& window, const std::vector<QRect>& screens);

}  // namespace utils
