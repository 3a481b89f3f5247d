#pragma once

#include <QIcon>
#include <QString>

namespace areas {

// The icons of the band panel's buttons, read from a file or resource path once per process.
// QIcon(path) decodes the whole image again every time, and every rebuild of the panel makes
// three buttons per pane; the cached icon is shared instead, and with it the small pixmaps Qt
// scales from it (its pixmap cache is keyed by the icon). An entry stays valid for the life of
// the QCoreApplication: the cache empties itself when the application is destroyed, and a path
// that names no image gives a null icon, cached like any other. GUI thread only.
//
// Process-wide on purpose: an icon file means the same for every panel, nothing chooses how the
// cache behaves, and no test sets it.
class IconCache
{
public:
  static QIcon Get(const QString& path);
};

}  // namespace areas
