#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

class QSplitter;
class QWidget;

namespace utils {

// Restores `geometry` (from QWidget::saveGeometry, possibly empty or unreadable) on `widget`,
// unless the blob is not a whole geometry record (wrong magic, an unknown version, shorter than
// its version writes) or its window is empty or larger than all screens together:
// the widget then keeps its geometry. When the restored window rectangle (without the frame)
// has its centre on no screen (as when it was saved on a monitor that is gone), the widget gets
// back the geometry it had before the call. A null widget is ignored. GUI thread only.
void safe_restore_geometry(QWidget* widget, const QByteArray& geometry);

// Whether `geometry` reads as a whole QWidget::saveGeometry record: its magic number, a major
// version of 1 to 3 and at least as many bytes as that version writes. Pure.
bool geometry_blob_whole(const QByteArray& geometry);
// The sizes of the window a whole record holds (normal and, from version 3, client geometry),
// an empty size for a rectangle no widget can have; none when it is not whole. Pure.
std::optional<std::vector<QSize>> geometry_blob_sizes(const QByteArray& geometry);

// Restores `state` (from QSplitter::saveState) on `splitter` when every field of it reads as a
// splitter state of this splitter's orientation: the marker, a known version, a list of sizes
// that fits in the blob with each size within a widget's limits, a handle width of at most
// kMaxHandleWidth. Anything else (empty, damaged, cut short, a size count of billions) is
// ignored and the splitter keeps its sizes. Returns whether the state was restored. A null
// splitter is ignored. GUI thread only.
bool safe_restore_splitter(QSplitter* splitter, const QByteArray& state);
constexpr int kMaxHandleWidth = 64;

// Whether the centre of `window` (QRect::center) lies within one of `screens`, edges included.
bool centre_on_screens(const QRect& window, const std::vector<QRect>& screens);

// Whether `window` is not empty and no wider and no taller than the bounding rectangle of
// `screens`.
bool size_fits_screens(const QRect& window, const std::vector<QRect>& screens);

}  // namespace utils
