/*
 * Connects the form's controls with the fields of DrawParameters through one table shared by the
 * page's instances. Show, Read and the change signal all go through that table, so a new control
 * takes part only once it has an entry there. The signal carries no values: a listener calls Read
 * for the whole record, as SettingsDialog does.
 */
#include "preferences/settings_draw.h"

#include "settings/control_loader.h"
#include "ui_settings_draw.h"
#include "widgets/select_color_button.h"

namespace {

using Loader = ControlLoader<Ui_SettingsDrawWidget, DrawParameters>;

// The lambda fills a local table and returns it, so the shared one can be const. Entries are
// member pointers, not widgets, which is why the form is passed in on each use.
const Loader draw_params_controls = [] {
  using F = Ui_SettingsDrawWidget;
  using P = DrawParameters;
  Loader table;
  // The four radio buttons share mm_mode, each with the value it stands for: rb_mm_mean is 1,
  // rb_mm_cscan is 3. A further mode needs its own button and a number not used here.
  Loader::Builder(table)
      .add(&F::sb_ptsize_min, &P::ptsize_min)
      .add(&F::sb_ptsize_max, &P::ptsize_max)
      .add_color(&F::btn_clr_bg, &P::background)
      .add_color(&F::btn_clr_lines, &P::lines)
      .add_color(&F::btn_clr_forward, &P::signal_forward)
      .add_color(&F::btn_clr_backward, &P::signal_backward)
      .add_color(&F::btn_clr_cross, &P::signal_cross)
      .add(&F::spn_clr_factor, &P::color_factor)
      .add(&F::rb_mm_individual, &P::mm_mode, 0)
      .add(&F::rb_mm_mean, &P::mm_mode, 1)
      .add(&F::rb_mm_mean_disp, &P::mm_mode, 2)
      .add(&F::rb_mm_cscan, &P::mm_mode, 3)
      .add_spin_slider(&F::mm_zero, &P::mm_zero)
      .add_spin_slider(&F::mm_ampl, &P::mm_ampl)
      .add_spin_slider(&F::mm_disp, &P::mm_disp)
      .add_color(&F::btn_clr_mm_mean, &P::color_mm_mean)
      .add_color(&F::btn_clr_mm_mean_hot, &P::color_mm_mean_hot)
      .add_color(&F::btn_clr_mm_disp, &P::color_mm_mean_disp)
      .add_color(&F::pb_clr_scan_0, &P::color_mm_cscan_0)
      .add_color(&F::pb_clr_scan_1, &P::color_mm_cscan_1)
      .add_color(&F::pb_clr_scan_2, &P::color_mm_cscan_2)
      .add_color(&F::pb_clr_scan_3, &P::color_mm_cscan_3)
      .add(&F::cb_delays_greater_below, &P::delays_greater_below)
      .add(&F::cb_show_block_border, &P::show_block_border)
      .add_color(&F::btn_clr_block_border, &P::color_block_border)
      .add(&F::cb_show_texture_border, &P::show_texture_border)
      .add_color(&F::btn_clr_texture_border, &P::color_texture_border);
  return table;
}();

}  // namespace

SettingsDrawWidget::SettingsDrawWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SettingsDrawWidget>())
{
  m_ui->setupUi(this);
  // The ranges are set before the first Show, because a value outside its control's range comes
  // back clamped.
  m_ui->mm_zero->setRange(true, 65536);
  m_ui->mm_ampl->setRange(false, 65536);
  m_ui->mm_disp->setRange(false, 65536);
  // Connected last, so setting the ranges cannot emit controlsChanged.
  draw_params_controls.connect(*m_ui, this, [this] { emit controlsChanged(); });
}

// Defined here because the unique_ptr needs the complete form type, which the header only
// declares.
SettingsDrawWidget::~SettingsDrawWidget() = default;

void SettingsDrawWidget::Show(const DrawParameters& params)
{
  draw_params_controls.show(params, *m_ui);
}

void SettingsDrawWidget::Read(DrawParameters& params) const
{
  // Writes straight into the record it is given, so previews pass a working copy and only saving
  // passes the stored one.
  draw_params_controls.save(*m_ui, params);
}

void SettingsDrawWidget::SetDialogs(const utils::Dialogs& dialogs)
{
  // The search covers nested children too, so a colour button added to the form needs no change
  // here; one created after this call gets no dialogs.
  for (SelectColorButton* button : findChildren<SelectColorButton*>())
    button->SetDialogs(dialogs);
}
