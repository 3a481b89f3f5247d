#pragma once

#include <QObject>
#include <memory>

#include "settings/settings_save_helper.h"

class QSettings;

namespace settings {

// Base of the persisted settings objects. A derived class gives its members their defaults,
// links them into `m_helper` in its constructor, and then calls load() once.
// Every load() and save() opens a store object of its own through get_saver() and closes it
// before returning; nothing is reported when the store cannot be read or written.
// GUI thread only.
class CommonSettings : public QObject
{
  Q_OBJECT

public:
  explicit CommonSettings(QObject* parent);
  ~CommonSettings() override;

  // Fills every bound member from the store.
  void load();
  // Replaces the whole store by the bound members: keys that nothing binds are removed. False
  // when the store could not be written (the values are then lost from the file, not from memory).
  bool save();

  // A new store object for this settings object, owned by the caller.
  virtual std::unique_ptr<QSettings> get_saver() = 0;

protected:
  SaveHelper m_helper;
};

}  // namespace settings
