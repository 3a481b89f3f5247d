/*
 * Turns user actions into windows, with the slot bodies run through guarded so that an exception
 * ends the action and not the program. Shift tuning and preferences live on the stack for one
 * modal Exec and report edits through signals while it runs; the notebook, lens and video windows
 * are built once by the constructor and only shown, hidden or called here. The known-data window
 * is built on demand and deletes itself. The env builders capture this and point into the settings
 * stores, so those stores must outlive the windows, which teardown ensures.
 */
#include "app/application.h"

// Application: the dialogs and tool windows its actions open (the file to open, shift tuning,
// preferences, language, known data; the notebook with its records, the lens and the video) and
// the surroundings of the lens and the notebook.

#include <cstddef>
#include <utility>

#include <QDialog>

#include "app/application_guarded.h"
#include "app/localization.h"
#include "app/mainwindow.h"
#include "app/main_window_form.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "data/data.h"
#include "known_data/known_data_list_dlg.h"
#include "lens/lens_env.h"
#include "lens/lens_ultrasound.h"
#include "notebook/notebook_dlg.h"
#include "notebook/notebook_env.h"
#include "preferences/settings_dialog.h"
#include "settings/settings.h"
#include "shift_tune/shift_tune_dlg.h"
#include "shifts/shifts.h"
#include "show_video/show_video_dlg.h"
#include "utils/safe_restore_geometry.h"
#include "utils/text_conversion.h"

using application_boundary::guarded;

lens::LensEnv Application::lens_env()
{
  lens::LensEnv env;
  env.dialogs = m_env.dialogs;
  // The coordinate passed on is always a given one, so the fallback to the view's last cursor
  // position is not used for the lens.
  env.hws_desc = [this](const data::ChannelKey& key, int mm) { return GetChannelHWSDesc(key, mm); };
  env.hws_curve = [this](const data::ChannelKey& key, int mm) {
    return GetChannelHWSCurve(key, mm);
  };
  env.params = &m_settings_user->lensParameters();
  env.state = m_settings_state.get();
  env.view = view_env();
  return env;
}

notebook::NotebookEnv Application::notebook_env()
{
  notebook::NotebookEnv env;
  env.dialogs = m_env.dialogs;
  // Looks the field up in the state store at every call. It captures only this, so the copies held
  // by the two callbacks below stay valid after this function returns.
  const auto stored = [this](notebook::GeometryKey key) -> QByteArray& {
    return key == notebook::GeometryKey::Notebook ? m_settings_state->notebook_geometry
                                                  : m_settings_state->note_rec_geometry;
  };
  env.restore_geometry = [stored](QWidget* window, notebook::GeometryKey key) {
    utils::safe_restore_geometry(window, stored(key));
  };
  env.save_geometry = [stored](QWidget* window, notebook::GeometryKey key) {
    stored(key) = window->saveGeometry();
  };
  // A getter and not a stored pointer: teardown resets the script manager before the main window
  // destroys the notebook, which from then on gets null here.
  env.scripts = [this]() -> const ScriptManager* { return m_script_manager.get(); };
  env.run_menu = m_env.run_menu;
  return env;
}

void Application::showOpenDlg()
{
  guarded("showOpenDlg", [&] {
    const QString path = m_env.dialogs.OpenFile(
        m_main_window.get(), QStringLiteral("Open the file"), m_settings_state->lastPspPath,
        QStringLiteral("Passport (*.xml);; All files (*.*)"));
    // A cancelled dialog must stop here, because OpenPsp with an empty path would close the open
    // recording.
    if (path.isEmpty())
      return;
    ClosePsp();
    OpenPsp(path);
    // Stored once the opening has started, not once it has succeeded, since OpenPsp returns before
    // the recording is there.
    m_settings_state->lastPspPath = path;
  });
}

void Application::showShiftTuneDlg(int area_num)
{
  guarded("showShiftTuneDlg", [&] {
    if (!m_data)
      return;
    AreasWidget* panel = m_main_window->ui->widget_areas;
    const areas::Calc layout = panel->GetAreas();
    // The sign test comes first: -1 leaves the choice of band to the dialog, and cast to size_t it
    // would become a huge index.
    if (area_num >= 0 && layout.GetKeys(static_cast<std::size_t>(area_num)).empty())
      return;
    shifts::ShiftTuneEnv env{*m_settings_state, m_settings_user->drawParameters(), m_env.dialogs,
                             &utils::safe_restore_geometry};
    shifts::ShiftTuneDlg dlg(layout, *m_data, *m_shifts, m_main_window.get(), area_num,
                             std::move(env));
    // A copy, because the handler below overwrites *m_shifts while the dialog runs; comparing the
    // two afterwards shows whether the file needs writing.
    const shifts::Shifts opening_table = *m_shifts;
    // Shifts the user switched off stay off until an edit of a shift needs them shown.
    const int opening_mode = getShiftMode();
    // The panel hands the edited layout on to the data view through areasChanged.
    connect(&dlg, &shifts::ShiftTuneDlg::onAreaChanged, this, [this, &dlg, panel, opening_mode] {
      // Runs inside the dialog's event loop, so it has its own boundary: a failed edit is reported
      // and the dialog stays open.
      guarded("showShiftTuneDlg", [&] {
        panel->SetAreas(dlg.areas());
        *m_shifts = dlg.shifts();
        // For example, opened with mode 0, the mode stays 0 until shift_mode_in_force() holds,
        // then becomes the dialog's.
        setShiftMode(dlg.shift_mode_in_force() ? dlg.shift_mode() : opening_mode);
      });
    });
    m_env.dialogs.Exec(&dlg);
    // Written at once, not only at close: a folder that cannot be written is told while the
    // edits are still on the screen.
    if (*m_shifts != opening_table)
      save_shifts();
  });
}

void Application::showSettingsDlg()
{
  guarded("showSettingsDlg", [&] {
    settings::SettingsDialog dlg(*m_settings_user, *m_settings_state, m_main_window.get(),
                                 m_env.dialogs);
    connect(&dlg, &settings::SettingsDialog::onChangedDrawParameters, this,
            &Application::onChangedDrawParameters);
    m_env.dialogs.Exec(&dlg);
  });
}

void Application::showLanguageDialog()
{
  guarded("showLanguageDialog", [&] {
    const QString chosen = m_translator->ShowDialog(m_main_window.get(), m_env.dialogs);
    // An empty result keeps the stored language.
    if (!chosen.isEmpty())
      m_settings_state->language = chosen;
  });
}

void Application::onShowNotebook()
{
  guarded("onShowNotebook", [&] { m_notebook_dlg->setVisible(!m_notebook_dlg->isVisible()); });
}

void Application::onAddNoteRec(size_t area, int mm)
{
  guarded("onAddNoteRec", [&] {
    if (!m_data)
      return;
    const areas::Calc& calc = m_main_window->ui->widget_areas->GetAreas();
    // Checked before GetKeys, so that an index outside the current layout is ignored.
    if (area >= calc.GetAreaCount())
      return;
    const data::ChannelKeys keys = calc.GetKeys(area);
    if (!keys.empty())
      m_notebook_dlg->AddNoteRec(keys, mm, m_main_window.get());
  });
}

void Application::onEditNoteRec(int id)
{
  guarded("onEditNoteRec", [&] {
    if (m_data)
      m_notebook_dlg->EditNoteRec(id, m_main_window.get());
  });
}

void Application::onRemoveNoteRec(int id)
{
  guarded("onRemoveNoteRec", [&] {
    if (m_data)
      m_notebook_dlg->RemoveNoteRec(id);
  });
}

void Application::onShowLensUS()
{
  guarded("onShowLensUS", [&] {
    // Not updated on showing: the lens fills on the next cursor move.
    m_lens->setVisible(!m_lens->isVisible());
  });
}

void Application::showKnownDataListDlg()
{
  guarded("showKnownDataListDlg", [&] {
    // The QPointer turns null if the window is destroyed, so a second window is built only when
    // none is left.
    if (m_known_data) {
      m_known_data->raise();
      m_known_data->activateWindow();
      return;
    }
    const GeneralProperties& general = m_settings_user->generalProperties();
    auto* dlg = new KnownDataListDlg(m_main_window.get(), general.proxyPort,
                                     utils::to_utf8(general.proxyHost));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    m_known_data = dlg;
    connect(dlg, &QDialog::finished, this, [this] {
      // Must come before the clear, as it reads geometry and filters through m_known_data. The
      // clear then lets the next action build a new window even if this one's deletion is still
      // pending.
      store_window_state();
      m_known_data.clear();
    });
    connect(dlg, &KnownDataListDlg::OnDataSelected, this,
            [this](const quorvex_data_lib::DataInfo* info) {
              // OpenPsp closes the current recording itself and tells an unwritable shift file
              // without waiting.
              if (info)
                OpenPsp(utils::to_qstring(info->local_path));
            });
    dlg->show();
    utils::safe_restore_geometry(dlg, m_settings_state->know_data_geometry);
    dlg->setFilters(m_settings_state->know_data_filters);
  });
}

void Application::onShowVideoDlg()
{
  guarded("onShowVideoDlg", [&] {
    if (m_video->isVisible())
      m_video->hide();
    else
      m_video->show();
  });
}
