/*
 * Passes what the user moves, picks or hovers in the main window to the drawing widget, the band
 * panel, the status bar and the lens and video windows, and reads a channel's HWS values back for
 * display. The on... handlers run their body inside guarded. SetParams on the drawing widget takes
 * areas, draw parameters, shift values and visible keys; a caller passes null for what it has not
 * changed. An orientation change runs through the longest chain: data, shifts, shift mode, then
 * channel filters, which read the orientation back from the data.
 */
#include "app/application.h"

// Application: the data view, its band panel and status bar (their surroundings, and what the
// user moves and sets on them: the position, the shift mode, the orientation, the channel
// filters, the cursor, the drawing mode and amplitude filter) and the HWS read-outs of a channel.

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAction>

#include "app/application_guarded.h"
#include "app/mainwindow.h"
#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "areas/panel_env.h"
#include "data/channel_filter.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/view_env.h"
#include "lens/lens_ultrasound.h"
#include "scripts/scripts_manager.h"
#include "settings/settings.h"
#include "shifts/shifts.h"
#include "show_video/show_video_dlg.h"

using application_boundary::guarded;

namespace {

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, where a plain cast would cut both
// towards zero.
int round_half_away(double value)
{
  return static_cast<int>(std::lround(value));
}

}  // namespace

// The two callbacks capture this and look up settings and scripts when called, so they follow
// later changes but must not outlive the Application. The retry value is taken once, when the
// environment is built.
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
  // Gives null while no script manager is set, so the receiver has to check the pointer on each
  // call.
  env.scripts = [this]() -> const ScriptManager* { return m_script_manager.get(); };
  env.retry = m_env.retry.tiles;
  return env;
}

areas::PanelEnv Application::panel_env()
{
  areas::PanelEnv env;
  // The text is declared outside the guarded body, so a body that ends before the assignment
  // leaves an empty description. Passing nullopt reads the channel at the drawing widget's last
  // position.
  env.channel_desc = [this](const data::ChannelKey& key) {
    std::string text;
    guarded("GetChannelHWSDesc", [&] { text = GetChannelHWSDesc(key, std::nullopt); });
    return text;
  };
  return env;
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
    if (!m_data)
      return;
    // Areas and visible keys are read together and sent in one call, so the drawing widget gets
    // both from the same state of the panel.
    const AreasWidget* panel = m_main_window->ui->widget_areas;
    const data::ChannelKeys keys = panel->GetVisibleKeys();
    m_main_window->ui->widget_data_draw->SetParams(&panel->GetAreas(), nullptr, nullptr, &keys);
    // The lens window takes the visible channels here.
    m_lens->SetVisibleChannels(keys);
    // A band's delays may have widened.
    prepare_status_bar();
  });
}

// Dereferences m_data, so callers check it first. The areas come from the drawing widget, not the
// panel, which is why onChangedAreaPosition calls SetParams before this. Without a script manager
// the depth callback answers nullopt.
void Application::prepare_status_bar()
{
  Ui_MainWindow& ui = *m_main_window->ui;
  ui.statusbar->Prepare(
      *m_data, ui.widget_data_draw->GetAreas(), [this](const data::Channel& channel, int delay) {
        return m_script_manager ? m_script_manager->GetDepth(channel, delay) : std::nullopt;
      });
}

// Needs no loaded data: the new parameters reach both widgets even while m_data is null.
void Application::onChangedDrawParameters(const DrawParameters& params)
{
  guarded("onChangedDrawParameters", [&] {
    m_main_window->ui->widget_data_draw->SetParams(nullptr, &params, nullptr, nullptr);
    m_main_window->ui->widget_areas->UpdateColors(params);
  });
}

// Bit 1 is the regular shift, bit 2 the alternative and bit 4 the group. Bit 1 wins over bit 2:
// mode 3 checks just actionShift, while mode 6 checks actionShiftAlt and actionShiftGroup.
void Application::set_shift_checks(int mode)
{
  Ui_MainWindow& ui = *m_main_window->ui;
  ui.actionShift->setChecked(mode & 1);
  ui.actionShiftAlt->setChecked(!(mode & 1) && (mode & 2));
  ui.actionShiftGroup->setChecked(mode & 4);
}

// The mode that takes effect is read back from the checks, so a request for 3 is stored as 1.
void Application::setShiftMode(int mode)
{
  set_shift_checks(mode);
  shift_mode_changed(nullptr);
}

// The three actions are the source of the current mode; regular shift with group gives 1 | 4 = 5.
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
  // The isChecked tests matter: a click that switches one shift off must leave the other as it is,
  // which allows neither to be on.
  if (from == ui.actionShift && ui.actionShift->isChecked())
    ui.actionShiftAlt->setChecked(false);
  else if (from == ui.actionShiftAlt && ui.actionShiftAlt->isChecked())
    ui.actionShift->setChecked(false);
  // Read after the exclusion above, so the stored mode and the values sent to the widget both
  // describe the final checks.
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
    // The data must have the new orientation before onFilterChanged runs, as that picks the
    // visible channels by m_data->orientation().
    if (m_data)
      m_data->set_orientation(orientation);
    // Set before shift_mode_changed, which asks m_shifts for its values; the other order would
    // draw with values fetched before the change.
    m_shifts->SetOrientation(orientation);
    shift_mode_changed(nullptr);
    onFilterChanged();
  });
}

// In each group the first checked action decides, and with none checked the previous filter stays.
// The filters are stored even without data, so a later call with data finds them in place.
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

// Without data just the status bar is cleared; the panel's sensitivities and the video position
// keep their last values.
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
    // Items are keyed by rail and channel number, and a later item with the same pair overwrites
    // the earlier one. When no sensitivity item is found, the panel receives an empty map.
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

// Unlike the drawing mode, the threshold is not written to m_settings_state here.
void Application::onUpdateAmplFilter(int threshold)
{
  guarded("onUpdateAmplFilter", [&] {
    m_main_window->ui->widget_data_draw->SetAmplFilter(threshold);
    // The lens window takes the threshold here.
    m_lens->SetAmplFilter(threshold);
  });
}

// Shared lookup for the description and the curve. It returns null when there is no data or the
// key is unknown, and hws is then left untouched; the caller does not own the returned channel.
const data::Channel* Application::hws_channel(const data::ChannelKey& key, std::optional<int> coord,
                                              std::map<std::string, int32_t>& hws)
{
  if (!m_data)
    return nullptr;
  const data::Channel* channel = m_data->channels()->get(key);
  if (!channel)
    return nullptr;
  // A given coordinate wins, even 0; otherwise the last position is rounded to whole millimetres,
  // so 1250.5 reads at 1251.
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

// Takes the same path as GetChannelHWSDesc, with an empty curve in place of the empty string when
// no channel is found.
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
