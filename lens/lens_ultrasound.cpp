/*
 * Joins a magnified data view, an A-scan plot, their rulers and the option controls into one
 * dialog. A move of the main cursor reaches Update, which refits the lens, fills the channel row
 * and goes through onChannelFilterChanged to the redraw. Changes of filter, options or processing
 * mode also end in redraw_at_cursor and so in draw_ascan, which extracts the samples again. Ticks
 * go the other way: the views signal them and slots pass them to the rulers. m_hidden_keys and
 * m_curve_keys carry the user's choices from one call to the next.
 */
#include "lens/lens_ultrasound.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QCloseEvent>
#include <QHideEvent>
#include <QPushButton>
#include <QSplitter>
#include <QToolTip>

#include "areas/calc.h"
#include "data/ascan_extractor.h"
#include "data/data.h"
#include "data/time_logger.h"
#include "draw_widget/draw_data_lens_widget.h"
#include "draw_widget/draw_data_widget_param.h"
#include "lens/ascan_saver.h"
#include "lens/ascan_widget.h"
#include "lens/channel_filter_widget.h"
#include "lens/lens_ultrasound_form.h"
#include "scripts/scripts_manager.h"
#include "settings/control_loader.h"
#include "settings/lens_parameters.h"
#include "settings/settings.h"
#include "utils/guarded.h"
#include "utils/keep_user_place.h"
#include "utils/safe_restore_geometry.h"
#include "utils/text_conversion.h"
#include "utils/window_shown.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/ruler_widget.h"
#include "widgets/select_color_button.h"

namespace lens {

namespace {

using LensLoader = ControlLoader<Ui::LensUltrasoundDialog, LensParameters>;

// The option controls and the fields they edit, in the order they are shown and saved.
const LensLoader& lens_params_controls()
{
  // The table holds member pointers, not widgets, so it is built once and every dialog instance
  // can share it.
  static const LensLoader table = [] {
    LensLoader t;
    LensLoader::Builder(t)
        .add(&Ui::LensUltrasoundDialog::cb_save_scale, &LensParameters::save_scale)
        .add(&Ui::LensUltrasoundDialog::cb_show_ascan_pos, &LensParameters::show_ascan_pos)
        .add(&Ui::LensUltrasoundDialog::cb_show_grid, &LensParameters::show_grid)
        .add_color(&Ui::LensUltrasoundDialog::clr_grid, &LensParameters::clr_grid)
        .add(&Ui::LensUltrasoundDialog::cb_ascan_bars, &LensParameters::ascan_bars)
        .add(&Ui::LensUltrasoundDialog::cb_ascan_log_ampl, &LensParameters::ascan_ampl_lg)
        .add(&Ui::LensUltrasoundDialog::cb_hws_curve, &LensParameters::hws_curve);
    return t;
  }();
  return table;
}

int round_half_away(double value)
{
  // Halves go away from zero, where a plain cast would cut them off: 2.5 gives 3 and -2.5 gives
  // -3.
  return static_cast<int>(std::lround(value));
}

}  // namespace

void LensUltrasoundDlg::coord_tick_processor(std::vector<TickGenerator::Tick>& ticks)
{
  const auto first =
      std::find_if(ticks.begin(), ticks.end(), [](const auto& t) { return t.major; });
  if (first == ticks.end())
    return;
  // Copied before the loop, because the loop sets the first major tick itself to 0 and a later
  // read through `first` would then subtract nothing. Major ticks at 1200, 1250 and 1300 become 0,
  // 50 and 100.
  const int64_t origin = first->value;
  for (auto& tick : ticks)
    if (tick.major)
      tick.value = static_cast<int32_t>(int64_t{tick.value} - origin);
}

LensUltrasoundDlg::LensUltrasoundDlg(QWidget* parent, DrawDataWidget* main_view, LensEnv env)
    : QDialog(parent), m_env(std::move(env)), ui(std::make_unique<Ui::LensUltrasoundDialog>()),
      m_main_view(main_view)
{
  // Creates the widgets that the ui members point to, so it must run before any other use of them.
  ui->setupUi(this);
  ui->draw_bscan->SetEnv(m_env.view);
  ui->clr_grid->SetDialogs(m_env.dialogs);
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
  setMouseTracking(true);
  utils::keep_user_place(this);
  utils::note_showing(this);

  if (m_main_view)
    connect(m_main_view, &DrawDataWidget::cursor_position, this, &LensUltrasoundDlg::Update);
  // A cursor move inside the lens redraws only the A-scans; the channel row and the lens position
  // stay as the last Update left them.
  connect(ui->draw_bscan, &DrawDataWidget::cursor_position, this,
          [this](size_t area, int mm, int) { draw_ascan(area, mm); });
  connect(ui->draw_bscan, &DrawDataLensWidget::lens_tick_updated, this,
          &LensUltrasoundDlg::onLensTickChanged);
  connect(ui->ascan_draw, &AScanWidget::ticks_changed, this,
          &LensUltrasoundDlg::onAscanTickChanged);
  connect(ui->channels_filter, &ChannelFilterWidget::ChannelsChanged, this,
          &LensUltrasoundDlg::onChannelFilterChanged);
  connect(ui->channels_filter, &ChannelFilterWidget::NeedTooltip, this,
          &LensUltrasoundDlg::onNeedChannelTooltip);
  connect(ui->wgt_ampl_filter, &AmplFilterWidget::OnFilterChanged, this,
          &LensUltrasoundDlg::onAscanAmplFilterChanged);
  connect(ui->btn_save_ascan, &QAbstractButton::clicked, this, &LensUltrasoundDlg::onSaveAScan);

  ui->ruler_bscan_delay->SetVertical(true);
  ui->ruler_bscan_delay->SetUnits(tr("mks"));
  ui->ruler_bscan_depth->SetVertical(true);
  ui->ruler_bscan_depth->SetUnits(tr("mm"));
  ui->ruler_bscan_coord->SetVertical(false);
  ui->ruler_bscan_coord->SetTickRev(true);
  ui->ruler_bscan_coord->SetPosOffset(-1);
  ui->ruler_bscan_coord->SetUnits(tr("mm"));
  ui->ruler_bscan_coord->SetTickProcessor(&coord_tick_processor);
  ui->ruler_ascan_delay->SetVertical(false);
  ui->ruler_ascan_delay->SetUnits(tr("mks"));
  ui->ruler_ascan_ampl->SetVertical(true);
  ui->wgt_ampl_filter->Compact(true);

  settings::SettingsState* state = m_env.state;
  if (state)
    utils::safe_restore_geometry(this, state->lens_us_geometry);
  // A stored state that is absent or damaged gives the two panes equal shares.
  if (!state || !utils::safe_restore_splitter(ui->main_splitter, state->lens_us_splitter_state))
    ui->main_splitter->setSizes({60, 60});

  // The controls are filled before they are connected. In the other order, filling the first one
  // could run ParamUpdated, which saves all controls, and so overwrite options not yet shown. The
  // direct call afterwards applies the loaded options to the views once.
  lens_params_controls().show(lens_params(), *ui);
  lens_params_controls().connect(*ui, this, [this] { ParamUpdated(); });
  ParamUpdated();
}

LensUltrasoundDlg::~LensUltrasoundDlg() = default;

void LensUltrasoundDlg::SetData(Data* data)
{
  m_hidden_keys.clear();
  // The key belongs to the old recording; left in place, it would have the next redraw ask for
  // that channel's gain curve.
  m_curve_keys.clear();
  // The row must not outlive the recording it was built from in the user's eyes either.
  ui->channels_filter->clear();
  // May be null: Update, extract_ascans, get_color and update_depth_ticks each test it before use.
  m_data = data;
  ui->draw_bscan->SetData(data);
  ui->draw_bscan->ResetScale();
}

void LensUltrasoundDlg::SetDataProcessingMode(int mode)
{
  ui->draw_bscan->SetDataProcessingMode(mode);
  redraw_at_cursor();
}

void LensUltrasoundDlg::SetAmplFilter(int value)
{
  ui->draw_bscan->SetAmplFilter(value);
  redraw_at_cursor();
}

void LensUltrasoundDlg::SetVisibleChannels(const data::ChannelKeys& keys)
{
  ui->draw_bscan->SetParams(nullptr, nullptr, nullptr, &keys);
  redraw_at_cursor();
}

double LensUltrasoundDlg::lens_cursor() const
{
  return ui->draw_bscan->GetLastPos().mm;
}

void LensUltrasoundDlg::redraw_at_cursor()
{
  // draw_ascan ignores its first argument, so the 0 is only a filler. The cursor is fractional and
  // is rounded to a whole millimetre: 1520.6 becomes 1521.
  draw_ascan(0, round_half_away(lens_cursor()));
}

void LensUltrasoundDlg::Update()
{
  if (!isVisible())
    return;
  DrawDataLensWidget* lens = ui->draw_bscan;
  if (m_data && m_main_view && lens->UpdateLens(*m_main_view, !ui->cb_save_scale->isChecked())) {
    const auto [first, second] = lens->GetDelays();
    // The plot gets its range in ascending order, whichever way round the lens reports it: delays
    // 80 and 20 give 20 to 80.
    ui->ascan_draw->SetDelayRange(std::min(first, second), std::max(first, second));
    const data::ChannelKeys keys = lens->GetAreas().GetKeys(0);
    ui->channels_filter->SetChannels(m_data->channels(keys), &m_hidden_keys);
    // SetChannels emits nothing, so the slot is called directly. Without it the lens view would
    // not learn which channels of the new band are hidden, and nothing would be redrawn.
    onChannelFilterChanged();
    return;
  }
  // Reached without a recording or a main view, or when the lens cannot be updated. The empty row
  // leaves no visible keys, so the redraw clears the A-scans. m_hidden_keys is left alone and
  // applies again to the next band.
  ui->channels_filter->SetChannels({}, &m_hidden_keys);
  redraw_at_cursor();
}

void LensUltrasoundDlg::onChannelFilterChanged()
{
  const data::ChannelKeys unchecked = ui->channels_filter->GetKeys(false);
  const data::ChannelKeys checked = ui->channels_filter->GetKeys(true);
  // Only keys of the current row are added or removed, so channels hidden in another band stay
  // hidden. With A and B hidden and a row where B is checked and C is not, the result is A and C.
  for (const auto& key : unchecked)
    m_hidden_keys += key;
  for (const auto& key : checked)
    m_hidden_keys -= key;
  ui->draw_bscan->SetHidedChannels(unchecked);
  // A toggled box, like an Update that finds a band, ends the gain curve until the next tool tip
  // picks a channel.
  m_curve_keys.clear();
  update_depth_ticks();
  redraw_at_cursor();
}

data::ChannelKeys LensUltrasoundDlg::get_visible_keys() const
{
  // A channel has to be checked in the row and also be among the view's visible keys: 1, 2, 3
  // checked with 2, 3, 4 visible leaves 2 and 3.
  return ui->channels_filter->GetKeys(true) & ui->draw_bscan->GetWidgetParams().visible_keys;
}

void LensUltrasoundDlg::extract_ascans(double coord, const data::ChannelKeys& keys,
                                       const AscanFn& fn) const
{
  if (!m_data)
    return;
  const DrawDataLensWidget& lens = *ui->draw_bscan;
  data::AscanExtractor::Result result;
  data::AscanExtractor::Extract(*m_data, round_half_away(coord), keys, lens.GetShifts(), 10,
                                lens.GetProcessingParam(), result);
  for (const auto& [key, samples] : result) {
    const data::Channel* channel = m_data->channels()->get(key);
    // Callers rely on this test: draw_ascan takes samples.front() without checking for an empty
    // list.
    if (!channel || samples.empty())
      continue;
    // A channel with no shift of its own is passed on with 0.
    fn(*channel, samples, lens.GetShifts().get(key, 0));
  }
}

QColor LensUltrasoundDlg::get_color(const data::ChannelKey& key) const
{
  if (!m_data)
    return QColor(Qt::black);
  switch (m_data->get_trend(key)) {
  case 1:
    return ui->draw_bscan->GetDrawParams().signal_forward;
  case -1:
    return ui->draw_bscan->GetDrawParams().signal_backward;
  default:
    return QColor(Qt::black);
  }
}

void LensUltrasoundDlg::draw_ascan(size_t, int coord)
{
  // A failed server request during a cursor move leaves the plot as it is.
  utils::guarded("LensUltrasoundDlg", "draw_ascan", [&] {
    // The record is read again on each redraw, so ParamUpdated only has to save the options and
    // redraw for the new values to take effect here.
    const LensParameters& params = lens_params();
    AScanWidget& ascan = *ui->ascan_draw;
    ascan.ClearAscans();
    ascan.bg_color = ui->draw_bscan->GetDrawParams().background;
    ascan.grid_color = params.clr_grid;
    ascan.bars = params.ascan_bars != 0;
    ascan.show_grid = params.show_grid != 0;

    std::vector<DrawDataLensWidget::AscanCoord> marks;
    extract_ascans(
        coord, get_visible_keys(),
        [&](const data::Channel& channel,
            const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples, int) {
          const QColor color = get_color(channel.key());
          // The plot is given the sum of the two delays, so 4 and 6 arrive as 10. The shift, the
          // callback's last argument, is used by the export only.
          ascan.AddAscan(color, samples, channel.pep_delay + channel.const_delay);
          if (params.show_ascan_pos)
            marks.push_back({samples.front().coord, channel.key(), color, channel.display_name});
        });
    if (params.hws_curve)
      show_hws_curve(coord);
    ascan.update();
    // Called even with no marks, so that switching the option off or hiding the last channel
    // replaces the marks of the previous redraw.
    ui->draw_bscan->SetAscanCoords(marks);
  });
}

void LensUltrasoundDlg::show_hws_curve(double coord)
{
  if (m_curve_keys.empty())
    return;
  TimeLogger<LensUltrasoundDlg, __LINE__> logger(kTimingSites, "show_hws_curve", 5000);
  // onNeedChannelTooltip empties the set before it adds a key, so there is at most one and begin()
  // is the channel last pointed at.
  const data::ChannelKey key = *m_curve_keys.begin();
  const auto points = m_env.HwsCurve(key, round_half_away(coord));
  logger.checkpoint(__LINE__, "GetChannelHWSCurve");
  ui->ascan_draw->SetHwsCurve(points, get_color(key));
  logger.checkpoint(__LINE__, "SetHwsCurve");
}

void LensUltrasoundDlg::onNeedChannelTooltip(data::ChannelKey key, QPoint global_pos)
{
  m_curve_keys.clear();
  utils::guarded("LensUltrasoundDlg", "onNeedChannelTooltip", [&] {
    const std::string text = m_env.HwsDesc(key, round_half_away(lens_cursor()));
    QToolTip::showText(global_pos, utils::from_utf8(text.c_str()), this);
  });
  // Added outside the guarded call, so a description that fails still selects the channel. The
  // redraw then shows its curve, provided the hws_curve option is on.
  m_curve_keys += key;
  redraw_at_cursor();
}

void LensUltrasoundDlg::ParamUpdated()
{
  LensParameters& params = lens_params();
  // Saving comes first because the lines below, and draw_ascan through the redraw, read the saved
  // record and not the controls.
  lens_params_controls().save(*ui, params);
  ui->draw_bscan->SetShowGrid(params.show_grid != 0, params.clr_grid);
  ui->ascan_draw->SetLogLvl(params.ascan_ampl_lg != 0);
  ui->ruler_ascan_ampl->SetUnits(params.ascan_ampl_lg ? tr("dB") : QString());
  ui->ruler_ascan_ampl->update();
  redraw_at_cursor();
}

void LensUltrasoundDlg::onAscanAmplFilterChanged(int linear, int db)
{
  ui->ascan_draw->SetMinAmpl(linear, db);
  redraw_at_cursor();
}

void LensUltrasoundDlg::onLensTickChanged()
{
  ui->ruler_bscan_delay->SetTicks(ui->draw_bscan->GetTicks(true));
  ui->ruler_bscan_coord->SetTicks(ui->draw_bscan->GetTicks(false));
  // Depth ticks are computed from the lens delays, so they are renewed along with the delay ticks.
  update_depth_ticks();
}

void LensUltrasoundDlg::onAscanTickChanged()
{
  ui->ruler_ascan_ampl->SetTicks(ui->ascan_draw->ampl_ticks);
  ui->ruler_ascan_delay->SetTicks(ui->ascan_draw->delay_ticks);
}

void LensUltrasoundDlg::update_depth_ticks()
{
  std::vector<TickGenerator::Tick> ticks;
  const data::ChannelKeys checked = ui->channels_filter->GetKeys(true);
  const auto [first, second] = ui->draw_bscan->GetDelays();
  const ScriptManager* scripts = m_env.view.Scripts();
  // The ruler follows one channel only, the first checked key, even when several are checked. If a
  // condition fails, as with two equal delays that span no range, `ticks` stays empty and the
  // ruler is cleared instead of keeping old labels.
  if (m_data && scripts && !checked.empty() && first != second) {
    if (const data::Channel* channel = m_data->channels()->get(*checked.begin()))
      ticks = scripts->GetTicksOrNothing(*channel, first, second, ui->ruler_bscan_depth->height(),
                                         "LensUltrasoundDlg::update_depth_ticks");
  }
  ui->ruler_bscan_depth->SetTicks(ticks);
}

void LensUltrasoundDlg::onSaveAScan()
{
  // Given to guarded as its error handler, so a failed export is reported to the user, whereas
  // draw_ascan passes no handler.
  const auto tell = [this](const std::exception& e) {
    m_env.dialogs.Critical(this, tr("Save error"), utils::from_utf8(e.what()));
  };
  utils::guarded(
      "LensUltrasoundDlg", "onSaveAScan",
      [&] {
        const auto [first, second] = ui->draw_bscan->GetDelays();
        AScanSaver saver(std::min(first, second), std::max(first, second));
        // The samples are extracted afresh at the lens cursor with the same visible keys as the
        // plot, so hidden channels are left out of the export too.
        extract_ascans(
            lens_cursor(), get_visible_keys(),
            [&](const data::Channel& channel,
                const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
                int shift) { saver.AddAscan(channel, samples, get_color(channel.key()), shift); });
        saver.Save(m_env.dialogs);
      },
      tell);
}

void LensUltrasoundDlg::StoreState() const
{
  // A lens never shown in this run leaves what is stored as it was.
  if (!utils::was_shown(this))
    return;
  if (settings::SettingsState* state = m_env.state) {
    state->lens_us_splitter_state = ui->main_splitter->saveState();
    state->lens_us_geometry = saveGeometry();
  }
}

void LensUltrasoundDlg::closeEvent(QCloseEvent* event)
{
  // Accepting the event without QDialog::closeEvent skips that handler's reject(). Qt then hides
  // the window, so hideEvent stores the state a second time.
  StoreState();
  event->accept();
}

void LensUltrasoundDlg::hideEvent(QHideEvent* event)
{
  // Every way of hiding (the title-bar button, the tool bar, Ctrl+L, Escape) passes here.
  StoreState();
  QDialog::hideEvent(event);
}

}  // namespace lens
