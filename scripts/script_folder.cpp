/*
 * Finds the per-user script folder and fills it on demand from the scripts built into the program.
 * check_default_file copies a script only when it is missing, so the user's edits survive.
 */
#include "scripts/script_folder.h"

#include <stdexcept>

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "utils/text_conversion.h"

// Outside any namespace: the macro declares the resource initialiser with external linkage.
static void init_script_resources()
{
  Q_INIT_RESOURCE(scripts);
}

namespace scripts {

std::filesystem::path get_script_dir()
{
  const std::filesystem::path dir =
      utils::to_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec))
    std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path check_default_file(const std::filesystem::path& name)
{
  // A static local runs this once, before the first resource is read.
  static const bool resources_ready = (init_script_resources(), true);
  (void)resources_ready;

  const std::filesystem::path destination = get_script_dir() / name;
  std::error_code ec;
  if (std::filesystem::exists(destination, ec))
    return destination;

  // "resty/template.lua" is read from ":/scripts/resty/template.lua". Its subfolder is made first,
  // as QFile::copy creates no folders; an error there is not reported itself but shows up as the
  // failed copy.
  const QString source = QStringLiteral(":/scripts/") + utils::to_generic_qstring(name);
  const QString target = utils::to_qstring(destination);
  std::filesystem::create_directories(destination.parent_path(), ec);
  if (!QFile::copy(source, target)) {
    throw std::runtime_error("Error: could not copy " + utils::to_utf8(source) + " to " +
                             utils::to_utf8(target));
  }
  // A copy out of the resources keeps their read-only permissions; the user edits these files.
  QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ReadOwner |
                                    QFileDevice::WriteOwner);
  return destination;
}

}  // namespace scripts
