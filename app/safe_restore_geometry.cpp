#include "app/safe_restore_geometry.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

namespace utils {

bool centre_on_screens(const QRect& window, const std::vector<QRect>& screens)
{
  const QPoint centre = window.center();
  for (const QRect& screen : screens)
    if (screen.contains(centre))
      return true;
  return false;
}

void safe_restore_geometry(QWidget* widget, const QByteArray& geometry)
{
  if (!widget)
    return;
  const QByteArray previous = widget->saveGeometry();
  widget->restoreGeometry(geometry);

  std::vector<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens())
    screens.push_back(screen->geometry());
  if (!centre_on_screens(widget->geometry(), screens))
    widget->restoreGeometry(previous);
}

bool safe_restore_splitter(QSplitter* splitter, const QByteArray& state)
{
  if (!splitter || state.isEmpty())
    return false;
  // QSplitter reads the count of its size list and reserves that many entries before it reads
  // one: a damaged count would allocate without bound. Check the count against the bytes first.
  constexpr qint32 kSplitterMarker = 0xff;
  QDataStream stream(state);
  qint32 marker = 0;
  qint32 version = 0;
  quint32 count = 0;
  stream >> marker >> version >> count;
  if (stream.status() != QDataStream::Ok || marker != kSplitterMarker)
    return false;
  const qint64 remaining = state.size() - stream.device()->pos();
  if (qint64(count) * qint64(sizeof(qint32)) > remaining)
    return false;
  return splitter->restoreState(state);
}

}  // namespace utils
