/*
 * Keeps shift tables between sessions, one ini file per scheme, and falls back to the channels'
 * passport values when a scheme has no usable file. Loading empties the table, merges the groups
 * of the scheme file into it and turns to the passport only if the table is still empty
 * afterwards. Saving rewrites the whole file and then checks both the settings status and the
 * file's existence. Numbers coming in from either source pass through the same bound, while saving
 * writes the table's numbers as they are. No state is held here between calls; the table belongs
 * to the caller.
 */
#include "shifts/shift_storage.h"

#include <cstdint>
#include <iostream>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "utils/text_conversion.h"

namespace shifts {
namespace {

// Keeps the file inside the folder whatever the server calls the scheme: separators, ':' and
// leading dots become %XX; every other name is used as it is.
QString escape_scheme(const std::string& scheme)
{
  std::string escaped;
  escaped.reserve(scheme.size());
  // Stays true only while the name has consisted of dots so far, so "..a/b.c" becomes
  // "%2E%2Ea%2Fb.c": the later dot is kept.
  bool leading = true;
  for (char c : scheme) {
    const bool dot = leading && c == '.';
    leading = leading && c == '.';
    if (dot || c == '/' || c == '\\' || c == ':') {
      static const char* hex = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += hex[byte >> 4];
      escaped += hex[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return utils::from_utf8(escaped);
}

std::unique_ptr<QSettings> open_scheme_file(const std::string& scheme, bool create)
{
  const QString folder = Storage::folder();
  if (!QDir().mkpath(folder))
    std::cerr << "shifts::Storage: can not create the folder " << utils::to_utf8(folder)
              << std::endl;
  const QString path = Storage::file_path(scheme);
  // QSettings would open a missing file as an empty one; the null result lets the loader tell the
  // two apart.
  if (!create && !QFileInfo::exists(path))
    return nullptr;
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// A stored or passport shift within +-kMaxShift; a value beyond is reported and taken at the bound.
int32_t bounded(long long value, const std::string& where)
{
  // The value arrives as long long so that the range is tested before narrowing; 1500 gives 1000
  // and -1500 gives -1000, while both bounds themselves pass silently.
  if (value >= -kMaxShift && value <= kMaxShift)
    return static_cast<int32_t>(value);
  const int32_t bound = value < 0 ? -kMaxShift : kMaxShift;
  std::cerr << "shifts::Storage: " << where << " " << value << " lies outside -" << kMaxShift
            << ".." << kMaxShift << " mm; " << bound << " is used" << std::endl;
  return bound;
}

}  // namespace

QString Storage::folder()
{
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/shifts";
}

QString Storage::file_path(const std::string& scheme)
{
  return folder() + "/" + escape_scheme(scheme) + ".ini";
}

void Storage::Load(const std::string& scheme, const data::Channels& channels, Shifts& shifts)
{
  // Must come first, because reading the scheme file merges into whatever the table holds, and
  // leftover items would also suppress the passport fallback.
  shifts.Clear();
  if (!load_scheme_file(scheme, shifts))
    load_psp(channels, shifts, nullptr);
}

bool Storage::Save(const std::string& scheme, const Shifts& shifts)
{
  return save_scheme_file(scheme, shifts);
}

bool Storage::save_scheme_file(const std::string& scheme, const Shifts& shifts)
{
  auto settings = open_scheme_file(scheme, true);
  // Drops the groups of an earlier save, so channels no longer in the table do not come back on
  // the next load.
  settings->clear();
  for (const auto& [key, item] : shifts.items()) {
    settings->beginGroup(QString("%1_%2").arg(key.rail).arg(key.num));
    settings->setValue("shift", item.shift);
    settings->setValue("group", item.group);
    // An alt equal to the shift is left out; once reloaded the item has no alt, and eModeAlt falls
    // back to the shift, giving the same number.
    if (item.alt && *item.alt != item.shift)
      settings->setValue("alt", *item.alt);
    settings->setValue("continues", item.continues);
    settings->endGroup();
  }
  // Forces the write now; before this the status could not yet report a failed write.
  settings->sync();
  // QSettings writes nothing for an empty table; the file still records that the scheme was saved.
  if (settings->status() == QSettings::NoError && !QFileInfo::exists(settings->fileName())) {
    QFile file(settings->fileName());
    file.open(QIODevice::WriteOnly);
  }
  if (settings->status() != QSettings::NoError || !QFileInfo::exists(settings->fileName())) {
    std::cerr << "shifts::Storage::Save: can not write " << utils::to_utf8(settings->fileName())
              << std::endl;
    return false;
  }
  return true;
}

bool Storage::load_scheme_file(const std::string& scheme, Shifts& shifts)
{
  auto settings = open_scheme_file(scheme, false);
  if (!settings)
    return false;
  for (const QString& group : settings->childGroups()) {
    // "1_12" gives rail 1, number 12; a group name without exactly one underscore is skipped.
    const QStringList parts = group.split('_', Qt::KeepEmptyParts);
    if (parts.size() != 2)
      continue;
    const data::ChannelKey key{parts[0].toInt(), parts[1].toInt()};
    settings->beginGroup(group);
    // A missing or non-numeric value converts to 0, so a group lacking "shift" or "group" still
    // yields an item.
    const auto read = [&](const char* name) {
      return bounded(settings->value(name).toLongLong(),
                     utils::to_utf8(settings->fileName() + " " + group + "/") + name);
    };
    Shifts::Item item;
    item.shift = read("shift");
    item.group = read("group");
    // Tested first because reading a missing key would set alt to 0, which differs from having no
    // alt.
    if (settings->contains("alt"))
      item.alt = read("alt");
    if (settings->contains("continues"))
      item.continues = settings->value("continues").toBool();
    settings->endGroup();
    shifts.items()[key] = item;
  }
  return !shifts.items().empty();
}

void Storage::load_psp(const data::Channels& channels, Shifts& shifts,
                       const data::ChannelKeys* keys)
{
  for (const auto& channel : channels.items()) {
    if (keys && !keys->contains(channel.key()))
      continue;
    // Reuses an existing item, which is why its alt survives, or adds a zero one.
    Shifts::Item& item = shifts.items()[channel.key()];
    const std::string where = "passport channel " + channel.display_name;
    item.shift = bounded(channel.shift, where + " shift");
    item.group = bounded(channel.shift_group, where + " shift_group");
    item.continues = channel.is_continues();
  }
}

}  // namespace shifts
