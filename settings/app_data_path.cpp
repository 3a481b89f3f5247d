/*
 * Builds paths for per-user data files, making the folder first because opening a file for writing
 * does not create missing parents.
 */
#include "settings/app_data_path.h"

#include <QDir>
#include <QStandardPaths>

namespace settings {

QString app_data_file(const QString& file_name)
{
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + file_name;
}

}  // namespace settings
