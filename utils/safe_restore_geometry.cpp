#include "utils/safe_restore_geometry.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <optional>

namespace utils {

namespace {

// The layout QWidget::saveGeometry writes: magic, major and minor version, frame and normal
// rectangles, screen number, maximized and full-screen flags (version 1); the screen width
// (version 2); the client rectangle (version 3).
constexpr quint32 kGeometryMagic = 0x1D9D0CB;
constexpr int kGeometryV1Bytes = 4 + 2 + 2 + 16 + 16 + 4 + 1 + 1;
constexpr int kGeometryV2Bytes = kGeometryV1Bytes + 4;
constexpr int kGeometryV3Bytes = kGeometryV2Bytes + 16;

// What QSplitter::saveState writes: marker, version, the list of sizes, the collapsible flag,
// the handle width, the opaque-resize flag, the orientation and (version 1) whether opaque
// resizing was set explicitly.
constexpr qint32 kSplitterMarker = 0xff;
constexpr qint32 kSplitterVersion = 1;
constexpr qint32 kMaxWidgetSize = (1 << 24) - 1;  // QWIDGETSIZE_MAX

std::vector<QRect> screen_rects()
{
  std::vector<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens())
    screens.push_back(screen->geometry());
  return screens;
}

bool splitter_state_sound(const QSplitter& splitter, const QByteArray& state)
{
  QDataStream stream(state);
  stream.setVersion(QDataStream::Qt_5_0);
  qint32 marker = 0;
  qint32 version = 0;
  quint32 count = 0;
  stream >> marker >> version >> count;
  if (stream.status() != QDataStream::Ok || marker != kSplitterMarker || version < 0 ||
      version > kSplitterVersion)
    return false;
  // QSplitter reserves room for as many sizes as the count claims before it reads one: a
  // damaged count would allocate without bound. Check it against the bytes first.
  const qint64 remaining = state.size() - stream.device()->pos();
  if (qint64(count) * qint64(sizeof(qint32)) > remaining)
    return false;
  for (quint32 i = 0; i < count; ++i) {
    qint32 size = 0;
    stream >> size;
    if (size < 0 || size > kMaxWidgetSize)
      return false;
  }
  bool collapsible = false;
  qint32 handle_width = 0;
  bool opaque = false;
  qint32 orientation = 0;
  stream >> collapsible >> handle_width >> opaque >> orientation;
  if (version >= 1) {
    bool opaque_set = false;
    stream >> opaque_set;
  }
  return stream.status() == QDataStream::Ok && handle_width >= -1 &&
         handle_width <= kMaxHandleWidth && orientation == int(splitter.orientation());
}

}  // namespace

bool centre_on_screens(const QRect& window, const std::vector<QRect>& screens)
{
  const QPoint centre = window.center();
  for (const QRect& screen : screens)
    if (screen.contains(centre))
      return true;
  return false;
}

bool size_fits_screens(const QRect& window, const std::vector<QRect>& screens)
{
  QRect bounds;
  for (const QRect& screen : screens)
    bounds |= screen;
  return !window.isEmpty() && window.width() <= bounds.width() &&
         window.height() <= bounds.height();
}

bool geometry_blob_whole(const QByteArray& geometry)
{
  return geometry_blob_sizes(geometry).has_value();
}

std::optional<std::vector<QSize>> geometry_blob_sizes(const QByteArray& geometry)
{
  QDataStream stream(geometry);
  stream.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0;
  quint16 minor = 0;
  stream >> magic >> major >> minor;
  if (stream.status() != QDataStream::Ok || magic != kGeometryMagic)
    return std::nullopt;
  const int needed = major == 1   ? kGeometryV1Bytes
                     : major == 2 ? kGeometryV2Bytes
                     : major == 3 ? kGeometryV3Bytes
                                  : -1;
  if (needed < 0 || geometry.size() < needed)
    return std::nullopt;
  // A rectangle as its four edges (left, top, right, bottom, both ends included); its size
  // worked out in 64 bits, since a damaged record may hold any edges, and held to what a
  // widget can be (an empty size where it cannot).
  auto read_size = [&stream] {
    qint32 left = 0, top = 0, right = 0, bottom = 0;
    stream >> left >> top >> right >> bottom;
    const qint64 width = qint64(right) - left + 1;
    const qint64 height = qint64(bottom) - top + 1;
    if (width <= 0 || height <= 0 || width > kMaxWidgetSize || height > kMaxWidgetSize)
      return QSize();
    return QSize(int(width), int(height));
  };
  read_size();  // the frame: decorations may reach past the screens
  std::vector<QSize> sizes{read_size()};
  qint32 screen = 0;
  quint8 maximized = 0;
  quint8 full_screen = 0;
  stream >> screen >> maximized >> full_screen;
  if (major >= 2) {
    qint32 screen_width = 0;
    stream >> screen_width;
  }
  if (major >= 3)
    sizes.push_back(read_size());
  return sizes;
}

void safe_restore_geometry(QWidget* widget, const QByteArray& geometry)
{
  if (!widget)
    return;
  // QWidget::restoreGeometry reads a cut record as if zeros followed (a window of one pixel),
  // and applies any size a record holds (a window of 16777215 pixels a side): such records are
  // not applied at all.
  const std::optional<std::vector<QSize>> sizes = geometry_blob_sizes(geometry);
  if (!sizes)
    return;
  const std::vector<QRect> screens = screen_rects();
  for (const QSize& size : *sizes)
    if (!size_fits_screens(QRect(QPoint(0, 0), size), screens))
      return;
  const QByteArray previous = widget->saveGeometry();
  if (!widget->restoreGeometry(geometry))
    return;
  if (!centre_on_screens(widget->geometry(), screens))
    widget->restoreGeometry(previous);
}

bool safe_restore_splitter(QSplitter* splitter, const QByteArray& state)
{
  if (!splitter || state.isEmpty() || !splitter_state_sound(*splitter, state))
    return false;
  return splitter->restoreState(state);
}

}  // namespace utils
