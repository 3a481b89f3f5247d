/*
 * Turns the scale presets into entries of an INI array and back. load() converts whole metres to
 * millimetres, save() divides them down again, and both stop at kMaxPresets; each opens its own
 * QSettings, so nothing is held between calls.
 */
#include "settings/scales_storage.h"

#include <QSettings>
#include <algorithm>
#include <cstdint>

#include "settings/app_data_path.h"
#include "settings/general_properties.h"
#include "settings/settings_save_helper.h"

namespace settings {
std::vector<ScalePreset> ScalesStorage::load()
{
  std::vector<ScalePreset> result;
  QSettings store(app_data_file(QString::fromLatin1(kFileName)), QSettings::IniFormat);
  const int n = begin_read_array(store, QStringLiteral("scales"), kMaxPresets);
  for (int i = 0; i < n; ++i) {
    store.setArrayIndex(i);
    // Metres times 1000 in 64 bits: a hand-edited "m" must not overflow the multiplication.
    const int64_t mm = int64_t(store.value(QStringLiteral("m")).toInt()) * 1000;
    ScalePreset preset;
    // With "m" at 5 the preset is 5000 mm; 2000 would be 2000000 mm and is cut to 1000000.
    preset.value = int(std::clamp<int64_t>(mm, 0, GeneralProperties::kMaxScaleMm));
    const QVariant key = store.value(QStringLiteral("key"));
    // An INI value comes back as text, so the usual path is the conversion below.
    if (key.userType() == qMetaTypeId<QKeySequence>()) {
      preset.key = key.value<QKeySequence>();
    } else {
      QVariant converted = key;
      if (converted.convert(qMetaTypeId<QKeySequence>()))
        preset.key = converted.value<QKeySequence>();
    }
    result.push_back(preset);
  }
  store.endArray();
  return result;
}

void ScalesStorage::save(const std::vector<ScalePreset>& scales)
{
  QSettings store(app_data_file(QString::fromLatin1(kFileName)), QSettings::IniFormat);
  // Without it, elements of a longer earlier list would stay in the file.
  store.clear();
  store.beginWriteArray(QStringLiteral("scales"));
  for (size_t i = 0; i < std::min<size_t>(scales.size(), kMaxPresets); ++i) {
    store.setArrayIndex(int(i));
    store.setValue(QStringLiteral("m"), scales[i].value / 1000);
    store.setValue(QStringLiteral("key"), scales[i].key);
  }
  store.endArray();
  store.sync();
}

}  // namespace settings
