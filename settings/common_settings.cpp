/*
 * Moves the members bound in m_helper to and from a store that is opened afresh for each call.
 */
#include "settings/common_settings.h"

#include <QSettings>

namespace settings {

CommonSettings::CommonSettings(QObject* parent) : QObject(parent) {}

CommonSettings::~CommonSettings() = default;

void CommonSettings::load()
{
  std::unique_ptr<QSettings> store = get_saver();
  m_helper.load(*store);
}

bool CommonSettings::save()
{
  std::unique_ptr<QSettings> store = get_saver();
  store->clear();
  m_helper.save(*store);
  // Writes are buffered until sync, so status() can report a failed write only after it.
  store->sync();
  return store->status() == QSettings::NoError;
}

}  // namespace settings
