#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "settings/common_settings.h"
#include "settings/draw_parameters.h"
#include "settings/general_properties.h"
#include "settings/lens_parameters.h"

class QSettings;

namespace settings {

// The user's preferences in "trelix.ini" of the per-user application data folder: groups "draw"
// (DrawParameters), "common" (GeneralProperties) and "lens" (LensParameters, without save_scale).
// Loaded once by the constructor, saved by the destructor and whenever the owner calls save().
// The accessors hand out the records for reading and editing in place. GUI thread only.
class SettingsUser : public CommonSettings
{
  Q_OBJECT

public:
  static constexpr const char* kFileName = "trelix.ini";

  explicit SettingsUser(QObject* parent = nullptr);
  ~SettingsUser() override;

  DrawParameters& drawParameters() { return m_draw; }
  GeneralProperties& generalProperties() { return m_general; }
  LensParameters& lensParameters() { return m_lens; }

  std::unique_ptr<QSettings> get_saver() override;

private:
  DrawParameters m_draw;
  GeneralProperties m_general;
  LensParameters m_lens;
};

// Window and interface state in the platform's native settings store (organisation and
// application names of the process), group "state". The windows read and assign the members
// directly; loaded once by the constructor, saved by the destructor and by save().
class SettingsState : public CommonSettings
{
  Q_OBJECT

public:
  explicit SettingsState(QObject* parent = nullptr);
  ~SettingsState() override;

  std::unique_ptr<QSettings> get_saver() override;

  QByteArray main_window_geometry;
  // Empty: the main window's default split.
  QByteArray main_wnd_splitter_state;
  QString lastPspPath;
  int active_settings_tab = 0;
  QByteArray settings_geometry;
  // Shift flags: bit 0 regular, bit 1 alternative, bit 2 group.
  int shift_mode = 0;
  QByteArray lens_us_geometry;
  QByteArray lens_us_splitter_state;
  // Passport paths, most recent first; at most kMaxRecentFiles are read and written.
  static constexpr int kMaxRecentFiles = 100;
  QStringList recent_files;
  int prev_area_shift_tune = 0;
  // Empty: the system locale.
  QString language;
  int draw_mode = 0;
  QByteArray hotkeys_geometry;
  QByteArray know_data_geometry;
  QStringList know_data_filters;
  QByteArray scale_dlg_geometry;
  QByteArray shift_tune_geometry;
  QByteArray notebook_geometry;
  QByteArray note_rec_geometry;
  QByteArray video_dlg_geometry;
  // Video channel positions as decimal texts.
  QStringList video_dlg_channels;
};

}  // namespace settings
