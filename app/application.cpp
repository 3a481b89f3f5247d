#include "app/application.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QTimer>

#include "app/localization.h"
#include "app/mainwindow.h"
#include "app/main_window_form.h"
#include "utils/safe_restore_geometry.h"
#include "utils/window_shown.h"
#include "app/status_bar.h"
#include "areas/area_loader.h"
#include "areas/areas_widget.h"
#include "areas/panel_env.h"
#include "areas/calc.h"
#include "data/channel_filter.h"
#include "data/data.h"
#include "data/notebook.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/view_env.h"
#include "notebook/notebook_dlg.h"
#include "notebook/notebook_env.h"
#include "lens/lens_env.h"
#include "lens/lens_ultrasound.h"
#include "known_data/known_data_list_dlg.h"
#include "scripts/scripts_manager.h"
#include "scripts/tune_get_depth_script.h"
#include "settings/recent_file_list.h"
#include "settings/settings.h"
#include "preferences/settings_dialog.h"
#include "shifts/shift_storage.h"
#include "shift_tune/shift_tune_dlg.h"
#include "shifts/shifts.h"
#include "show_video/show_video_dlg.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/data_position_widget.h"
#include "widgets/data_processing_mode_widget.h"
#include "utils/guarded.h"
#include "utils/text_conversion.h"

Application* Application::m_instance = nullptr;

namespace {

const char* kNotInitialized = "Application not initialized";

// The controller's slots run inside the common exception boundary, under the slot's name.
template <typename Fn>
void guarded(const char* slot, Fn&& fn)
{
  utils::guarded("Application", slot, std::forward<Fn>(fn));
}

int round_half_away(double value)
{
  return static_cast<int>(std::lround(value));
}

QString translated(const char* text, int count = -1)
{
  return QCoreApplication::translate("Application", text, nullptr, count);
}

// A heading and its lines, one a line; nothing without lines.
QString told(const QString& heading, const std::vector<std::string>& lines)
{
  if (lines.empty())
    return {};
  QString text = heading;
  for (const std::string& line : lines)
    text += QStringLiteral("\n") + utils::from_utf8(line);
  return text;
}

// What the opening changed in the texts of the recording's description to show them, for the
// "Description" box; empty when nothing.
QString description_changes(const Data& data)
{
  const auto& replaced = data.description_replaced();
  const int bad = static_cast<int>(replaced.size());
  const QString not_utf8 = told(
      bad == 1 ? translated("1 text of the recording's description is not valid UTF-8 and is "
                            "shown with replacement characters:")
               : translated("%n texts of the recording's description are not valid UTF-8 and are "
                            "shown with replacement characters:",
                            bad),
      replaced);
  const auto& shortened = data.description_shortened();
  const int changed = static_cast<int>(shortened.size());
  const QString cut = told(
      changed == 1 ? translated("1 text of the recording's description is too long to show or "
                                "holds NUL characters, and is shown changed:")
                   : translated("%n texts of the recording's description are too long to show or "
                                "hold NUL characters, and are shown changed:",
                                changed),
      shortened);
  if (not_utf8.isEmpty() || cut.isEmpty())
    return not_utf8 + cut;
  return not_utf8 + QStringLiteral("\n\n") + cut;
}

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
    m_server_poll = new QTimer(this);
    m_server_poll->setInterval(1000);
    connect(m_server_poll, &QTimer::timeout, this, [this] {
      guarded("poll_server", [&] {
        if (!m_data || m_data->PollServer())
          m_server_poll->stop();
      });
    });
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

draw_widget::ViewEnv Application::view_env() const
{
  draw_widget::ViewEnv env;
  env.gestures = [this] {
    const GeneralProperties& general = m_settings_user->generalProperties();
    draw_widget::GestureMasks masks;
    masks.drag = general.drag_modifiers;
    masks.scale = general.scale_modifiers;
    masks.select = general.select_modifiers;
    return masks;
  };
  env.scripts = [this]() -> const ScriptManager* { return m_script_manager.get(); };
  return env;
}

areas::PanelEnv Application::panel_env()
{
  areas::PanelEnv env;
  env.channel_desc = [this](const data::ChannelKey& key) {
    std::string text;
    guarded("GetChannelHWSDesc", [&] { text = GetChannelHWSDesc(key, std::nullopt); });
    return text;
  };
  return env;
}

lens::LensEnv Application::lens_env()
{
  lens::LensEnv env;
  env.dialogs = m_env.dialogs;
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
  env.scripts = [this]() -> const ScriptManager* { return m_script_manager.get(); };
  env.run_menu = m_env.run_menu;
  return env;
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

void Application::OpenPsp(QString path)
{
  ClosePsp();
  if (path.isEmpty())
    return;
  qDebug().noquote().nospace() << "open_psp: " << path;
  utils::guarded(
      "Application", "OpenPsp",
      [&] {
        const GeneralProperties& general = m_settings_user->generalProperties();
        const uint64_t id = ++m_openings;
        m_opening = std::make_unique<OpeningJob>(
            id, utils::to_path(path), general.proxyPort, utils::to_utf8(general.proxyHost), *this,
            [this, path](uint64_t ended, OpeningJob::Outcome outcome) {
              opened(ended, path, std::move(outcome));
            });
        m_main_window->ui->statusbar->SetOpening(QDir::toNativeSeparators(path));
      },
      [this](const std::exception& e) {
        ClosePsp();
        m_env.dialogs.Warning(m_main_window.get(), QStringLiteral("Error"),
                              utils::from_utf8(e.what()));
      });
}

void Application::opened(uint64_t id, const QString& path, OpeningJob::Outcome outcome)
{
  if (!m_opening || m_opening->id() != id) {
    // Given up: its thread has ended, or ends now.
    std::erase_if(m_given_up, [id](const auto& job) { return job->id() == id; });
    return;
  }
  const std::unique_ptr<OpeningJob> job = std::move(m_opening);
  m_main_window->ui->statusbar->SetOpening(QString());
  const std::optional<int> jump = std::exchange(m_jump_after_opening, std::nullopt);
  const auto failed = [this](const std::exception& e) {
    ClosePsp();
    m_env.dialogs.Warning(m_main_window.get(), QStringLiteral("Error"), utils::from_utf8(e.what()));
  };
  if (outcome.error) {
    const std::runtime_error failure(*outcome.error);
    utils::report_failure_line("Application", "OpenPsp", failure.what());
    failed(failure);
    return;
  }
  if (!outcome.data)
    return;
  m_data = std::move(outcome.data);
  m_data->CloseThrough(m_closings.get());
  if (utils::guarded(
          "Application", "OpenPsp", [&] { open_psp(path); }, failed) &&
      jump)
    Jump(*jump);
}

void Application::open_psp(const QString& path)
{
  const GeneralProperties& general = m_settings_user->generalProperties();
  m_data->set_load_mode(m_env.block_load_mode, m_env.blocks_in_flight);
  m_data->set_clock(m_env.clock);
  m_data->set_block_wait(m_env.block_wait);
  m_data->SetAnswerListener([this](bool answering) { on_server_answering(answering); });
  // Queued: the count changes while a block is taken in, in the middle of a lookup of the block
  // cache, and a status bar that changes its layout at once may repaint the data view, which
  // reads blocks.
  m_data->SetUnreadableListener([this](size_t) {
    QMetaObject::invokeMethod(
        m_main_window.get(),
        [this] {
          if (m_data)
            m_main_window->ui->statusbar->SetUnreadableBlocks(m_data->unreadable_blocks());
        },
        Qt::QueuedConnection);
  });

  shifts::Storage::Load(m_data->scheme(), *m_data->channels(), *m_shifts);
  m_channel_filter->SetChannels(m_data->channels(), m_data->left_rail_num());

  Ui_MainWindow& ui = *m_main_window->ui;
  DrawDataWidget* view = ui.widget_data_draw;
  view->SetData(m_data.get());
  view->SetScale(general.initial_scale_mm());
  view->SetParams(nullptr, &m_settings_user->drawParameters(), nullptr, nullptr);
  {
    // The panel takes the layout here, and the filter and colours in reset_controls: it builds
    // its panes once, from the final layout, and announces it once when the batch ends.
    const AreasWidget::Batch batch(*ui.widget_areas);
    // After the view's SetData, which empties its bands: the panel's layout reaches the view
    // through areasChanged.
    prepare_areas();
    // The lens, notebook and video windows take the recording here.
    m_notebook_dlg->SetData(m_data.get());
    m_lens->SetData(m_data.get());
    m_video->SetData(m_data.get());

    reset_controls();
  }

  // Before the slider takes its place: the read-outs beside it keep their widths from now on.
  prepare_status_bar();
  DataPositionWidget* slider = ui.statusbar->position_slider;
  slider->Open(m_data.get());
  // The slider reports its new value, the recording's first coordinate, through UserMove; when
  // that value did not change (the previous recording started there too) nothing is reported,
  // so the view is centred on it here as well.
  view->SetCoord(m_data->coords().first);

  settings::RecentFileList::prependToRecentFiles(*m_settings_state, path);

  if (const QString told = description_changes(*m_data); !told.isEmpty())
    m_env.dialogs.Warning(m_main_window.get(), tr("Description"), told);
  const data::Notebook& notebook = *m_data->GetNotebook();
  if (const std::string& error = notebook.load_error(); !error.empty())
    m_env.dialogs.Warning(m_main_window.get(), tr("Notebook"),
                          tr("The notebook of this recording could not be read; the recording is "
                             "open without it.") +
                              QStringLiteral("\n\n") + utils::from_utf8(error.c_str()));
  if (!notebook.skipped().empty()) {
    QString names;
    for (const std::string& line : notebook.skipped())
      names += QStringLiteral("\n") + utils::from_utf8(line.c_str());
    m_env.dialogs.Warning(m_main_window.get(), tr("Notebook"),
                          tr("%1 records of the notebook could not be read and are not shown:")
                                  .arg(notebook.skipped().size()) +
                              names);
  }
}

void Application::cancel_opening()
{
  m_jump_after_opening.reset();
  if (!m_opening)
    return;
  m_opening->cancel();
  // Joined when its end comes: its thread ends once the cancelled call has returned.
  m_given_up.push_back(std::move(m_opening));
  if (m_main_window)
    m_main_window->ui->statusbar->SetOpening(QString());
}

void Application::ClosePsp()
{
  cancel_opening();
  if (m_data) {
    m_data->SetAnswerListener(nullptr);
    m_data->SetUnreadableListener(nullptr);
    save_shifts();
  }
  m_shifts->Clear();
  m_main_window->setTitle(QString());
  detach_views();
  m_data.reset();
}

void Application::save_shifts()
{
  if (shifts::Storage::Save(m_data->scheme(), *m_shifts))
    return;
  const QString path = shifts::Storage::file_path(m_data->scheme());
  m_env.dialogs.Warning(m_main_window.get(), QStringLiteral("Error"),
                        tr("Can not write the shift file %1: the shift changes are not saved.")
                            .arg(QDir::toNativeSeparators(path)));
}

void Application::on_server_answering(bool answering)
{
  m_main_window->ui->statusbar->SetServerAnswering(answering);
  if (answering)
    m_main_window->ui->widget_data_draw->ServerAnswersAgain();
  if (answering)
    m_server_poll->stop();
  else if (!m_server_poll->isActive())
    m_server_poll->start();
}

void Application::detach_views()
{
  Ui_MainWindow& ui = *m_main_window->ui;
  // The lens and notebook windows are handed null here, before the data view.
  ui.widget_areas->SetData(nullptr);
  if (m_notebook_dlg)
    m_notebook_dlg->SetData(nullptr);
  if (m_lens)
    m_lens->SetData(nullptr);
  ui.widget_data_draw->SetData(nullptr);
  ui.statusbar->position_slider->Open(nullptr);
  ui.statusbar->SetServerAnswering(true);
  ui.statusbar->SetUnreadableBlocks(0);
  // The read-outs keep their texts until the next move, but what they were made from belongs to
  // the recording that goes, and the next one may come to the same address.
  ui.statusbar->Forget();
  if (m_server_poll)
    m_server_poll->stop();
  m_channel_filter->SetChannels(nullptr, 0);
  // The video window is handed null here.
  if (m_video)
    m_video->SetData(nullptr);
}

void Application::prepare_areas()
{
  areas::Calc calc;
  areas::AreaLoader::load(m_data->scheme(), *m_data->channels(), calc);
  AreasWidget* panel = m_main_window->ui->widget_areas;
  panel->SetData(m_data.get());
  panel->SetAreas(calc);
  panel->UpdateColors(m_settings_user->drawParameters());
}

void Application::reset_controls()
{
  Ui_MainWindow& ui = *m_main_window->ui;
  m_main_window->setTitle(utils::from_utf8(m_data->dataName().c_str()));
  m_main_window->ampl_filter_widget->Action(AmplFilterWidget::Reset);
  ui.actionOrientation->setChecked(m_data->orientation() == data::eBoiler);
  set_shift_checks(m_settings_state->shift_mode);
  shift_mode_changed(nullptr);
  ui.actionRailAll->setChecked(true);
  ui.actionTrendAll->setChecked(true);
  onOrientationChanged();
  onFilterChanged();
}

void Application::Jump(int coord)
{
  if (m_opening) {
    m_jump_after_opening = coord;
    return;
  }
  // A coordinate off the recording (a command line's --coord) is taken to its nearer end.
  if (m_data)
    guarded("Jump", [&] {
      const auto [first, last] = m_data->coords();
      coord = std::clamp(coord, first, std::max(first, last));
    });
  m_main_window->ui->widget_data_draw->SetCoord(coord);
}

void Application::showOpenDlg()
{
  guarded("showOpenDlg", [&] {
    const QString path = m_env.dialogs.OpenFile(
        m_main_window.get(), QStringLiteral("Open the file"), m_settings_state->lastPspPath,
        QStringLiteral("Passport (*.xml);; All files (*.*)"));
    if (path.isEmpty())
      return;
    ClosePsp();
    OpenPsp(path);
    m_settings_state->lastPspPath = path;
  });
}

void Application::onPositionChanged(int pos)
{
  guarded("onPositionChanged", [&] {
    if (m_data)
      m_main_window->ui->widget_data_draw->SetCoord(pos);
  });
}

void Application::showShiftTuneDlg(int area_num)
{
  guarded("showShiftTuneDlg", [&] {
    if (!m_data)
      return;
    AreasWidget* panel = m_main_window->ui->widget_areas;
    const areas::Calc layout = panel->GetAreas();
    if (area_num >= 0 && layout.GetKeys(static_cast<std::size_t>(area_num)).empty())
      return;
    shifts::ShiftTuneEnv env{*m_settings_state, m_settings_user->drawParameters(), m_env.dialogs,
                             &utils::safe_restore_geometry};
    shifts::ShiftTuneDlg dlg(layout, *m_data, *m_shifts, m_main_window.get(), area_num,
                             std::move(env));
    const shifts::Shifts opening_table = *m_shifts;
    // Shifts the user switched off stay off until an edit of a shift needs them shown.
    const int opening_mode = getShiftMode();
    // The panel hands the edited layout on to the data view through areasChanged.
    connect(&dlg, &shifts::ShiftTuneDlg::onAreaChanged, this, [this, &dlg, panel, opening_mode] {
      guarded("showShiftTuneDlg", [&] {
        panel->SetAreas(dlg.areas());
        *m_shifts = dlg.shifts();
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
    if (!chosen.isEmpty())
      m_settings_state->language = chosen;
  });
}

void Application::onChangedAreaPosition()
{
  guarded("onChangedAreaPosition", [&] {
    if (!m_data)
      return;
    const AreasWidget* panel = m_main_window->ui->widget_areas;
    const data::ChannelKeys keys = panel->GetVisibleKeys();
    m_main_window->ui->widget_data_draw->SetParams(&panel->GetAreas(), nullptr, nullptr, &keys);
    // The lens window takes the visible channels here.
    m_lens->SetVisibleChannels(keys);
    // A band's delays may have widened.
    prepare_status_bar();
  });
}

void Application::prepare_status_bar()
{
  Ui_MainWindow& ui = *m_main_window->ui;
  ui.statusbar->Prepare(
      *m_data, ui.widget_data_draw->GetAreas(), [this](const data::Channel& channel, int delay) {
        return m_script_manager ? m_script_manager->GetDepth(channel, delay) : std::nullopt;
      });
}

void Application::onChangedDrawParameters(const DrawParameters& params)
{
  guarded("onChangedDrawParameters", [&] {
    m_main_window->ui->widget_data_draw->SetParams(nullptr, &params, nullptr, nullptr);
    m_main_window->ui->widget_areas->UpdateColors(params);
  });
}

void Application::set_shift_checks(int mode)
{
  Ui_MainWindow& ui = *m_main_window->ui;
  ui.actionShift->setChecked(mode & 1);
  ui.actionShiftAlt->setChecked(!(mode & 1) && (mode & 2));
  ui.actionShiftGroup->setChecked(mode & 4);
}

void Application::setShiftMode(int mode)
{
  set_shift_checks(mode);
  shift_mode_changed(nullptr);
}

int Application::getShiftMode() const
{
  const Ui_MainWindow& ui = *m_main_window->ui;
  return (ui.actionShift->isChecked() ? 1 : 0) | (ui.actionShiftAlt->isChecked() ? 2 : 0) |
         (ui.actionShiftGroup->isChecked() ? 4 : 0);
}

void Application::onShiftModeChanged()
{
  guarded("onShiftModeChanged", [&] { shift_mode_changed(sender()); });
}

// Regular and alternative shift exclude each other, but only a click on one of them unchecks the
// other: direct calls pass no sender and uncheck nothing.
void Application::shift_mode_changed(QObject* from)
{
  Ui_MainWindow& ui = *m_main_window->ui;
  if (from == ui.actionShift && ui.actionShift->isChecked())
    ui.actionShiftAlt->setChecked(false);
  else if (from == ui.actionShiftAlt && ui.actionShiftAlt->isChecked())
    ui.actionShift->setChecked(false);
  const int mode = getShiftMode();
  const shifts::Values values = m_shifts->values(EnumFlag<shifts::EMode>(mode));
  m_settings_state->shift_mode = mode;
  ui.widget_data_draw->SetParams(nullptr, nullptr, &values, nullptr);
}

void Application::onOrientationChanged()
{
  guarded("onOrientationChanged", [&] {
    QAction* action = m_main_window->ui->actionOrientation;
    const bool checked = action->isChecked();
    const QString text = checked ? tr("Boiler") : tr("Generator");
    action->setText(text);
    action->setToolTip(tr("Wagon orientation") + QStringLiteral(": ") + text);
    const data::EOrientation orientation = checked ? data::eBoiler : data::eGenerator;
    if (m_data)
      m_data->set_orientation(orientation);
    m_shifts->SetOrientation(orientation);
    shift_mode_changed(nullptr);
    onFilterChanged();
  });
}

void Application::onFilterChanged()
{
  guarded("onFilterChanged", [&] {
    Ui_MainWindow& ui = *m_main_window->ui;
    if (ui.actionRailAll->isChecked())
      m_channel_filter->SetRailFilter(channel_filter::RailFilter(0));
    else if (ui.actionRailLeft->isChecked())
      m_channel_filter->SetRailFilter(channel_filter::RailFilter(1));
    else if (ui.actionRailRight->isChecked())
      m_channel_filter->SetRailFilter(channel_filter::RailFilter(2));
    if (ui.actionTrendAll->isChecked())
      m_channel_filter->SetTrendFilter(channel_filter::TrendFilter(0));
    else if (ui.actionTrendForward->isChecked())
      m_channel_filter->SetTrendFilter(channel_filter::TrendFilter(1));
    else if (ui.actionTrendBackward->isChecked())
      m_channel_filter->SetTrendFilter(channel_filter::TrendFilter(2));
    if (!m_data)
      return;
    const data::ChannelKeys keys = m_channel_filter->GetKeys(m_data->orientation());
    AreasWidget* panel = ui.widget_areas;
    panel->SetVisibleChannels(keys);
    panel->UpdateColors(m_settings_user->drawParameters());
  });
}

void Application::onCursorPos(size_t area_num, int mm, int delay)
{
  guarded("onCursorPos", [&] {
    Ui_MainWindow& ui = *m_main_window->ui;
    if (!m_data) {
      ui.statusbar->Clear();
      return;
    }
    ui.statusbar->Show(*m_data, mm, delay, area_num, ui.widget_data_draw->GetAreas());
    // From the cached block only: a cursor move sends no request for it.
    std::map<data::ChannelKey, int> sens;
    for (const auto& item : m_data->GetHws(mm, true).items)
      if (item.name == "sensitivity")
        sens[data::ChannelKey{item.rail, item.num}] = item.value;
    ui.widget_areas->SetSens(sens);
    // The video window follows the cursor here.
    m_video->SetCoord(mm);
  });
}

void Application::onUpdateDrawMode(int mode)
{
  guarded("onUpdateDrawMode", [&] {
    m_main_window->ui->widget_data_draw->SetDataProcessingMode(mode);
    // The lens window takes the mode here.
    m_lens->SetDataProcessingMode(mode);
    m_settings_state->draw_mode = mode;
  });
}

void Application::onUpdateAmplFilter(int threshold)
{
  guarded("onUpdateAmplFilter", [&] {
    m_main_window->ui->widget_data_draw->SetAmplFilter(threshold);
    // The lens window takes the threshold here.
    m_lens->SetAmplFilter(threshold);
  });
}

const data::Channel* Application::hws_channel(const data::ChannelKey& key, std::optional<int> coord,
                                              std::map<std::string, int32_t>& hws)
{
  if (!m_data)
    return nullptr;
  const data::Channel* channel = m_data->channels()->get(key);
  if (!channel)
    return nullptr;
  const int mm =
      coord ? *coord : round_half_away(m_main_window->ui->widget_data_draw->GetLastPos().mm);
  hws = m_data->GetChannelHWS(mm, key);
  return channel;
}

std::string Application::GetChannelHWSDesc(const data::ChannelKey& key, std::optional<int> coord)
{
  std::map<std::string, int32_t> hws;
  const data::Channel* channel = hws_channel(key, coord, hws);
  return channel ? m_script_manager->GetChannelHWSDesc(*channel, hws) : std::string();
}

std::vector<scripts::HwsCurvePoint> Application::GetChannelHWSCurve(const data::ChannelKey& key,
                                                                    std::optional<int> coord)
{
  std::map<std::string, int32_t> hws;
  const data::Channel* channel = hws_channel(key, coord, hws);
  if (!channel)
    return {};
  return m_script_manager->GetChannelHWSCurve(*channel, hws);
}

QImage Application::GetDataImage(const QSize& size, int coord, int scale) const
{
  return m_main_window->ui->widget_data_draw->DrawOffscreen(size, coord, scale);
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

void Application::showKnownDataListDlg()
{
  guarded("showKnownDataListDlg", [&] {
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
      store_window_state();
      m_known_data.clear();
    });
    connect(dlg, &KnownDataListDlg::OnDataSelected, this,
            [this](const quorvex_data_lib::DataInfo* info) {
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
