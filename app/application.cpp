#include "app/application.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QDebug>

#include "app/dialog_hooks.h"
#include "app/mainwindow.h"
#include "app/safe_restore_geometry.h"
#include "app/status_bar.h"
#include "app/main_window_form.h"
#include "areas/area_loader.h"
#include "areas/calc.h"
#include "data/channel_filter.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/view_services.h"
#include "known_data/known_data_list_dlg.h"
#include "scripts/scripts_manager.h"
#include "settings/recent_file_list.h"
#include "settings/settings.h"
#include "shifts/shift_storage.h"
#include "shifts/shifts.h"
#include "show_video/show_video_dlg.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/data_position_widget.h"
#include "widgets/data_processing_mode_widget.h"

Application* Application::m_instance = nullptr;

namespace {

const char* kNotInitialized = "Application not initialized";

// Slots never let an exception out: Qt would end the program. The failure goes to the standard
// error stream under the slot's name, and the program carries on.
template <typename Fn>
void guarded(const char* slot, Fn&& fn)
{
  try {
    fn();
  } catch (const std::exception& e) {
    std::cerr << "Application::" << slot << ": " << e.what() << std::endl;
  }
}

int round_half_away(double value)
{
  return static_cast<int>(std::lround(value));
}

}  // namespace

Application::Application(QApplication& app)
{
  m_instance = this;
  try {
    m_settings_state = std::make_unique<settings::SettingsState>(nullptr);
    m_settings_user = std::make_unique<settings::SettingsUser>(nullptr);
    // The script manager reports a failed load in its own warning box and carries on.
    m_script_manager = std::make_unique<ScriptManager>([](const std::string& text) {
      DialogHooks::Warning(nullptr, QStringLiteral("ScriptManager Error"),
                           QString::fromUtf8(text.c_str()));
    });
    // The translator joins here, before any window is built.
    m_channel_filter = std::make_unique<channel_filter::ChannelFilter>();

    draw_widget::ViewServices::Install(
        [] {
          const GeneralProperties& general = Application::settings_user().generalProperties();
          draw_widget::GestureMasks masks;
          masks.drag = general.drag_modifiers;
          masks.scale = general.scale_modifiers;
          masks.select = general.select_modifiers;
          return masks;
        },
        []() -> const ScriptManager* {
          return m_instance ? m_instance->m_script_manager.get() : nullptr;
        });

    m_main_window = std::make_unique<MainWindow>(nullptr);
    m_main_window->show();
    m_shifts = std::make_unique<shifts::Shifts>();
    // The lens, notebook and video windows join here, hidden, with the main window as parent;
    // until they exist their actions stay disabled.
    m_video = new show_video::ShowVideoDlg(m_main_window.get());
    utils::safe_restore_geometry(m_video, m_settings_state->video_dlg_geometry);
    m_video->restoreCheckedChannels(m_settings_state->video_dlg_channels);
    connect(m_video, &QDialog::finished, this, [this] { store_window_state(); });

    Ui_MainWindow& ui = *m_main_window->ui;
    for (QAction* missing : {ui.actionShowLensUS, ui.actionShowNotebook, ui.actionPreferences,
                             ui.actionTuneShifts, ui.actionLanguage})
      missing->setEnabled(false);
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
    connect(ui.actionEditScriptGetDepth, &QAction::triggered, this, [this] {
      guarded("TuneGetDepthScript",
              [&] { m_script_manager->TuneGetDepthScript(m_main_window.get()); });
    });
    slider->SetImageSource([this](const QSize& size, int mm, int scale) {
      try {
        return GetDataImage(size, mm, scale);
      } catch (const std::exception& e) {
        std::cerr << "Application::GetDataImage: " << e.what() << std::endl;
        return QImage();
      }
    });
    connect(slider, &DataPositionWidget::UserMove, this, &Application::onPositionChanged);
    // The band panel's areasChanged joins onChangedAreaPosition here.
    connect(view, &DrawDataWidget::cursor_position, slider, &DataPositionWidget::Jump);
    connect(view, &DrawDataWidget::cursor_position, this, &Application::onCursorPos);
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
  if (m_main_window)
    detach_views();
  m_data.reset();
  m_channel_filter.reset();
  m_script_manager.reset();
  m_shifts.reset();
  m_main_window.reset();
  m_video = nullptr;
  draw_widget::ViewServices::Reset();
  m_settings_state.reset();
  m_settings_user.reset();
}

std::unique_ptr<Application> Application::Create(QApplication& app)
{
  try {
    return std::make_unique<Application>(app);
  } catch (const std::exception& e) {
    // Nothing of the program stands: report once.
    std::cerr << "Application: " << e.what() << std::endl;
    DialogHooks::Warning(nullptr, QStringLiteral("Error"), QString::fromUtf8(e.what()));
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
  qDebug() << "open_psp: " << path;
  try {
    open_psp(path);
  } catch (const std::exception& e) {
    ClosePsp();
    std::cerr << e.what() << std::endl;
    DialogHooks::Warning(m_main_window.get(), QStringLiteral("Error"), QString::fromUtf8(e.what()));
  }
}

void Application::open_psp(const QString& path)
{
  const QByteArray utf8 = path.toUtf8();
  const std::filesystem::path psp(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), utf8.size()));
  const GeneralProperties& general = m_settings_user->generalProperties();
  m_data = std::make_unique<Data>(psp, general.proxyPort, general.proxyHost.toUtf8().toStdString());

  shifts::Storage::Load(m_data->scheme(), *m_data->channels(), *m_shifts);
  const areas::Calc calc = prepare_areas();
  m_channel_filter->SetChannels(m_data->channels(), m_data->left_rail_num());

  Ui_MainWindow& ui = *m_main_window->ui;
  DrawDataWidget* view = ui.widget_data_draw;
  view->SetData(m_data.get());
  view->SetScale(general.initial_scale_mm());
  view->SetParams(&calc, &m_settings_user->drawParameters(), nullptr, nullptr);
  // The lens, notebook and video windows take the recording here.
  m_video->SetData(m_data.get());

  reset_controls();

  DataPositionWidget* slider = ui.statusbar->position_slider;
  slider->Open(m_data.get());
  // The slider reports its new value, the recording's first coordinate, through UserMove; when
  // that value did not change (the previous recording started there too) nothing is reported,
  // so the view is centred on it here as well.
  view->SetCoord(m_data->coords().first);

  settings::RecentFileList::prependToRecentFiles(*m_settings_state, path);
}

void Application::ClosePsp()
{
  if (m_data)
    shifts::Storage::Save(m_data->scheme(), *m_shifts);
  m_shifts->Clear();
  m_main_window->setTitle(QString());
  detach_views();
  m_data.reset();
}

void Application::detach_views()
{
  Ui_MainWindow& ui = *m_main_window->ui;
  // The lens and notebook windows are handed null here, before the data view.
  // The band panel is handed null here, beside the data view.
  ui.widget_data_draw->SetData(nullptr);
  ui.statusbar->position_slider->Open(nullptr);
  m_channel_filter->SetChannels(nullptr, 0);
  // The video window is handed null here.
  if (m_video)
    m_video->SetData(nullptr);
}

areas::Calc Application::prepare_areas()
{
  areas::Calc calc;
  areas::AreaLoader::load(m_data->scheme(), *m_data->channels(), calc);
  // The band panel takes the recording, the layout and the colours here; until it edits the
  // layout, the default one goes straight to the data view.
  return calc;
}

void Application::reset_controls()
{
  Ui_MainWindow& ui = *m_main_window->ui;
  m_main_window->setTitle(QString::fromUtf8(m_data->dataName().c_str()));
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
  m_main_window->ui->widget_data_draw->SetCoord(coord);
}

void Application::showOpenDlg()
{
  guarded("showOpenDlg", [&] {
    const QString path = DialogHooks::OpenFile(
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

void Application::onChangedAreaPosition()
{
  guarded("onChangedAreaPosition", [&] {
    // The band panel's layout and visible channels go to the data view here; without the panel
    // the view keeps its layout and takes the filter's channels.
    if (!m_data)
      return;
    const data::ChannelKeys keys = m_channel_filter->GetKeys(m_data->orientation());
    m_main_window->ui->widget_data_draw->SetParams(nullptr, nullptr, nullptr, &keys);
    // The lens window takes the visible channels here.
  });
}

void Application::onChangedDrawParameters(const DrawParameters& params)
{
  guarded("onChangedDrawParameters", [&] {
    m_main_window->ui->widget_data_draw->SetParams(nullptr, &params, nullptr, nullptr);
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
    onChangedAreaPosition();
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
    // The band panel takes the channels' "sensitivity" HWS values here.
    // The video window follows the cursor here.
    m_video->SetCoord(mm);
  });
}

void Application::onUpdateDrawMode(int mode)
{
  guarded("onUpdateDrawMode", [&] {
    m_main_window->ui->widget_data_draw->SetDataProcessingMode(mode);
    // The lens window takes the mode here.
    m_settings_state->draw_mode = mode;
  });
}

void Application::onUpdateAmplFilter(int threshold)
{
  guarded("onUpdateAmplFilter", [&] {
    m_main_window->ui->widget_data_draw->SetAmplFilter(threshold);
    // The lens window takes the threshold here.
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

void Application::store_window_state()
{
  if (!m_settings_state)
    return;
  if (m_video) {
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
                                     general.proxyHost.toUtf8().toStdString());
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    m_known_data = dlg;
    connect(dlg, &QDialog::finished, this, [this] {
      store_window_state();
      m_known_data.clear();
    });
    connect(dlg, &KnownDataListDlg::OnDataSelected, this,
            [this](const quorvex_data_lib::DataInfo* info) {
              if (info)
                OpenPsp(QString::fromStdString(info->local_path.string()));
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
