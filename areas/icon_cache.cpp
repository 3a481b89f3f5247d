#include "areas/icon_cache.h"

#include <QCoreApplication>
#include <QHash>

namespace areas {
namespace {

QHash<QString, QIcon>& icons()
{
  static QHash<QString, QIcon> held;
  return held;
}

bool g_cleanup_registered = false;

// Runs as the QCoreApplication is destroyed, while the pixmaps can still be freed through the
// platform that made them.
void drop_icons()
{
  icons().clear();
  g_cleanup_registered = false;
}

}  // namespace

QIcon IconCache::Get(const QString& path)
{
  QHash<QString, QIcon>& held = icons();
  const auto found = held.constFind(path);
  if (found != held.constEnd())
    return *found;
  if (!g_cleanup_registered && QCoreApplication::instance()) {
    qAddPostRoutine(&drop_icons);
    g_cleanup_registered = true;
  }
  return *held.insert(path, QIcon(path));
}

}  // namespace areas
