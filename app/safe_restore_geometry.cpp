#include "app/safe_restore_geometry.h"

#include <QGuiApplication>
#include <QScreen>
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

}  // namespace utils
