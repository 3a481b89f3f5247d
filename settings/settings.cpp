/*
 * Ties the fields of the two settings objects to named keys and moves them between memory and
 * disk. Each constructor first links its fields to groups of m_helper and then calls load(); each
 * destructor calls save(). What differs is the store that get_saver() opens: an INI file for the
 * preferences, the platform's native store for the window state.
 */
#include "settings/settings.h"

#include <QCoreApplication>
#include <QSettings>

#include "settings/app_data_path.h"

namespace settings {

SettingsUser::SettingsUser(QObject* parent) : CommonSettings(parent)
{
  // The reference stays good while more groups are added, because the helper holds groups by
  // pointer.
  SaveHelper::Group& draw = m_helper.group("draw");
  for_each_draw_field([&](const char* key, auto member) { draw.link(key, m_draw.*member); });

  GeneralProperties& g = m_general;
  m_helper.group("common")
      .link("proxyHost", g.proxyHost)
      .link("proxyPort", g.proxyPort)
      .link("initial_scale", g.initial_scale)
      .link("drag_modifiers", g.drag_modifiers)
      .link("scale_modifiers", g.scale_modifiers)
      .link("select_modifiers", g.select_modifiers);

  LensParameters& l = m_lens;
  m_helper.group("lens")
      .link("clr_grid", l.clr_grid)
      .link("show_grid", l.show_grid)
      .link("ascan_ampl_lg", l.ascan_ampl_lg)
      .link("ascan_bars", l.ascan_bars)
      .link("show_ascan_pos", l.show_ascan_pos)
      .link("hws_curve", l.hws_curve);

  // Has to follow the links: a field linked later would keep its default.
  load();
}

SettingsUser::~SettingsUser()
{
  // Called here and not in the base destructor, where the fields are gone and a virtual call no
  // longer reaches this class's get_saver().
  save();
}

std::unique_ptr<QSettings> SettingsUser::get_saver()
{
  return std::make_unique<QSettings>(app_data_file(QString::fromLatin1(kFileName)),
                                     QSettings::IniFormat);
}

SettingsState::SettingsState(QObject* parent) : CommonSettings(parent)
{
  // recent_files passes its own bound of 100; the other two lists take the default of 1000.
  m_helper.group("state")
      .link("main_window_geometry", main_window_geometry)
      .link("main_wnd_splitter_state", main_wnd_splitter_state)
      .link("lastPspPath", lastPspPath)
      .link("active_settings_tab", active_settings_tab)
      .link("settings_geometry", settings_geometry)
      .link("shift_mode", shift_mode)
      .link("lens_us_geometry", lens_us_geometry)
      .link("lens_us_splitter_state", lens_us_splitter_state)
      .link("recent_files", recent_files, kMaxRecentFiles)
      .link("prev_area_shift_tune", prev_area_shift_tune)
      .link("language", language)
      .link("draw_mode", draw_mode)
      .link("hotkeys_geometry", hotkeys_geometry)
      .link("know_data_geometry", know_data_geometry)
      .link("know_data_filters", know_data_filters)
      .link("scale_dlg_geometry", scale_dlg_geometry)
      .link("shift_tune_geometry", shift_tune_geometry)
      .link("notebook_geometry", notebook_geometry)
      .link("note_rec_geometry", note_rec_geometry)
      .link("video_dlg_geometry", video_dlg_geometry)
      .link("video_dlg_channels", video_dlg_channels);
  load();
}

SettingsState::~SettingsState()
{
  save();
}

std::unique_ptr<QSettings> SettingsState::get_saver()
{
  return std::make_unique<QSettings>(QCoreApplication::organizationName(),
                                     QCoreApplication::applicationName());
}

}  // namespace settings
