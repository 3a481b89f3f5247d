#include "app/application.h"

// Application's construction, teardown, accessors and the state of its windows. The rest of the
// controller: application_opening.cpp (opening and closing a recording), application_view.cpp
// (the data view, its band panel and status bar, the shift mode and filters, the HWS read-outs)
// and application_dialogs.cpp (the dialogs and tool windows its actions open).

#include <iostream>
#include <stdexcept>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QDialog>

#include "app/application_guarded.h"
#include "app/localization.h"
#include "app/mainwindow.h"
#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "areas/areas_widget.h"
#include "areas/panel_env.h"
#include "data/channel_filter.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/view_env.h"
#include "known_data/known_data_list_dlg.h"
#include "lens/lens_env.h"
#include "lens/lens_ultrasound.h"
#include "notebook/notebook_dlg.h"
#include "notebook/notebook_env.h"
#include "scripts/scripts_manager.h"
#include "scripts/tune_get_depth_script.h"
#include "settings/settings.h"
#include "shifts/shifts.h"
#include "show_video/show_video_dlg.h"
#include "utils/safe_restore_geometry.h"
#include "utils/text_conversion.h"
#include "utils/window_shown.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/data_position_widget.h"
#include "widgets/data_processing_mode_widget.h"

using application_boundary::guarded;

Application* Application::m_instance = nullptr;

namespace {

const char* kNotInitialized = "Application not initialized";

}  // namespace

Application::Application(QApplication& app, ApplicationEnv env) : m_env(std::move(env))
{
  m_instance = this;
  try {
    m_settings_state = std::make_unique<settings::SettingsState>(nullptr);
    m_settings_user = std::make_unique<settings::SettingsUser>(nullptr);
    // The script manager reports a failed load in its own warning box and carries on.
    m_script_manager = std::make_unique<ScriptManager>([this](const std::string& text) {
      m_env.dialogs.Warning(nullptr, QStringLiteral("ScriptManager Error"),
                            utils::from_utf8(text.c_str()));
    });
    // A stored language that is not a built-in one falls back as a missing one does, and is
    // not written back as it came.
    if (!Localization::IsBuiltIn(m_settings_state->language))
      m_settings_state->language.clear();
    // Before any window is built, so that every window is built translated.
    m_translator = std::make_unique<Localization>(app, m_settings_state->language);
    m_channel_filter = std::make_unique<channel_filter::ChannelFilter>();

    m_main_window = std::make_unique<MainWindow>(nullptr, m_env.dialogs);
    // The form built the data view and the band panel; they take their envs here, before the
    // window is shown.
    m_main_window->ui->widget_data_draw->SetEnv(view_env());
    m_main_window->ui->widget_areas->SetEnv(panel_env());
    m_main_window->show();
    m_shifts = std::make_unique<shifts::Shifts>();
    // The lens, notebook and video windows join here, hidden, with the main window as parent;
    // until they exist their actions stay disabled.
    m_lens = new lens::LensUltrasoundDlg(m_main_window.get(), m_main_window->ui->widget_data_draw,
                                         lens_env());
    m_notebook_dlg = new notebook::NotebookDlg(m_main_window.get(), notebook_env());
    m_video = new show_video::ShowVideoDlg(m_main_window.get(), m_env.dialogs);
    utils::safe_restore_geometry(m_video, m_settings_state->video_dlg_geometry);
    utils::note_showing(m_video);
    m_video->restoreCheckedChannels(m_settings_state->video_dlg_channels);
    connect(m_video, &QDialog::finished, this, [this] { store_window_state(); });

    Ui_MainWindow& ui = *m_main_window->ui;
    connect(ui.actionShowLensUS, &QAction::triggered, this, &Application::onShowLensUS);
    connect(ui.actionShowVideo, &QAction::triggered, this, &Application::onShowVideoDlg);
    connect(ui.actionKnownDataList, &QAction::triggered, this, &Application::showKnownDataListDlg);

    DrawDataWidget* view = ui.widget_data_draw;
    DataPositionWidget* slider = ui.statusbar->position_slider;

    connect(ui.actionOpen, &QAction::triggered, this, &Application::showOpenDlg);
    connect(ui.actionClose, &QAction::triggered, this, &Application::ClosePsp);
    connect(ui.actionShift, &QAction::triggered, this, &Application::onShiftModeChanged);
    connect(ui.actionShiftAlt, &QAction::triggered, this, &Application::onShiftModeChanged);
    connect(ui.actionShiftGroup, &QAction::triggered, this, &Application::onShiftModeChanged);
    connect(ui.actionOrientation, &QAction::triggered, this, &Application::onOrientationChanged);
    connect(ui.actionTuneShifts, &QAction::triggered, this, [this] { showShiftTuneDlg(-1); });
    connect(ui.actionLanguage, &QAction::triggered, this, &Application::showLanguageDialog);
    connect(ui.actionPreferences, &QAction::triggered, this, &Application::showSettingsDlg);
    connect(ui.actionShowNotebook, &QAction::triggered, this, &Application::onShowNotebook);
    connect(ui.actionEditScriptGetDepth, &QAction::triggered, this, [this] {
      guarded("TuneGetDepthScript", [&] {
        scripts::TuneGetDepthScript(*m_script_manager, m_main_window.get(), m_env.dialogs);
        // A saved script may give longer depths.
        if (m_data)
          prepare_status_bar();
      });
    });
    slider->SetImageSource([this](const QSize& size, int mm, int scale) {
      QImage image;
      guarded("GetDataImage", [&] { image = GetDataImage(size, mm, scale); });
      return image;
    });
    connect(slider, &DataPositionWidget::UserMove, this, &Application::onPositionChanged);
    connect(ui.widget_areas, &AreasWidget::areasChanged, this, &Application::onChangedAreaPosition);
    connect(ui.widget_areas, &AreasWidget::showShiftTuneDlg, this,
            [this](size_t area_num) { showShiftTuneDlg(static_cast<int>(area_num)); });
    connect(view, &DrawDataWidget::cursor_position, slider, &DataPositionWidget::Jump);
    connect(view, &DrawDataWidget::cursor_position, this, &Application::onCursorPos);
    connect(view, &DrawDataWidget::on_add_note_rec, this, &Application::onAddNoteRec);
    connect(view, &DrawDataWidget::on_edit_note_rec, this, &Application::onEditNoteRec);
    connect(view, &DrawDataWidget::on_remove_note_rec, this, &Application::onRemoveNoteRec);
    connect(m_notebook_dlg, &notebook::NotebookDlg::notebook_updated, slider,
            &DataPositionWidget::UpdateNotebook);
    connect(m_notebook_dlg, &notebook::NotebookDlg::notebook_updated, view,
            &DrawDataWidget::UpdateNotebook);
    connect(m_notebook_dlg, &notebook::NotebookDlg::jump_coord, this,
            &Application::onPositionChanged);
    connect(m_main_window->data_processing_mode_widget, &DataProcessingModeWidget::modeChanged,
            this, &Application::onUpdateDrawMode);
    connect(m_main_window->ampl_filter_widget, &AmplFilterWidget::OnFilterChanged, this,
            [this](int ampl_lin, int) { onUpdateAmplFilter(ampl_lin); });
    for (QAction* filter : {ui.actionRailAll, ui.actionRailLeft, ui.actionRailRight,
                            ui.actionTrendAll, ui.actionTrendForward, ui.actionTrendBackward})
      connect(filter, &QAction::triggered, this, &Application::onFilterChanged);

    m_main_window->data_processing_mode_widget->SetMode(m_settings_state->draw_mode);
  } catch (...) {
    teardown();
    m_instance = nullptr;
    throw;
  }
}

Application::~Application()
{
  teardown();
  // Everything that could reach the accessors is gone now.
  m_instance = nullptr;
}

void Application::teardown()
{
  store_window_state();
  // Every opening's thread ends here: cancelled, each ends once its call in flight has returned
  // (and a recording it had opened is closed, within the close deadline).
  cancel_opening();
  m_given_up.clear();
  if (m_main_window)
    detach_views();
  if (m_data) {
    m_data->SetAnswerListener(nullptr);
    m_data->SetUnreadableListener(nullptr);
  }
  m_data.reset();
  m_channel_filter.reset();
  m_script_manager.reset();
  m_shifts.reset();
  m_lens = nullptr;
  m_main_window.reset();
  m_translator.reset();
  m_notebook_dlg = nullptr;
  m_video = nullptr;
  m_settings_state.reset();
  m_settings_user.reset();
}

std::unique_ptr<Application> Application::Create(QApplication& app, const ApplicationEnv& env)
{
  try {
    return std::make_unique<Application>(app, env);
  } catch (const std::exception& e) {
    // Nothing of the program stands: report once.
    std::cerr << "Application: " << e.what() << std::endl;
    env.dialogs.Warning(nullptr, QStringLiteral("Error"), utils::from_utf8(e.what()));
    return nullptr;
  }
}

Application* Application::instance()
{
  if (!m_instance)
    throw std::runtime_error(kNotInitialized);
  return m_instance;
}

settings::SettingsState& Application::settings_state()
{
  if (!m_instance || !m_instance->m_settings_state)
    throw std::runtime_error(kNotInitialized);
  return *m_instance->m_settings_state;
}

settings::SettingsUser& Application::settings_user()
{
  if (!m_instance || !m_instance->m_settings_user)
    throw std::runtime_error(kNotInitialized);
  return *m_instance->m_settings_user;
}

ScriptManager& Application::GetScriptManager()
{
  if (!m_instance || !m_instance->m_script_manager)
    throw std::runtime_error(kNotInitialized);
  return *m_instance->m_script_manager;
}

void Application::store_window_state()
{
  if (!m_settings_state)
    return;
  // The lens stores its own state whenever it hides; one left open at shut-down is stored here.
  if (m_lens)
    m_lens->StoreState();
  // A window never shown in this run leaves its stored geometry as it was: none stays none, so
  // that its first showing is centred on the main window.
  if (m_video) {
    if (utils::was_shown(m_video))
      m_settings_state->video_dlg_geometry = m_video->saveGeometry();
    m_settings_state->video_dlg_channels = m_video->saveCheckedChannels();
  }
  if (m_known_data) {
    m_settings_state->know_data_geometry = m_known_data->saveGeometry();
    m_settings_state->know_data_filters = m_known_data->filters();
  }
}
