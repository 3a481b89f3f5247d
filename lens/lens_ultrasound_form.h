#pragma once

class AScanWidget;
class AmplFilterWidget;
class DrawDataLensWidget;
class QCheckBox;
class QDialog;
class QFrame;
class QPushButton;
class QSplitter;
class RulerWidget;
class SelectColorButton;

namespace lens {
class ChannelFilterWidget;
}

namespace Ui {

// The lens window's form, built in code: the option row, the splitter with the magnified view
// and its rulers over the A-scan plot and its rulers, the channel row, and the A-scan option row.
// Every widget is a child of the dialog passed to setupUi.
struct LensUltrasoundDialog
{
  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);

  QFrame* frame_2 = nullptr;
  QCheckBox* cb_save_scale = nullptr;
  QCheckBox* cb_show_ascan_pos = nullptr;
  QCheckBox* cb_show_grid = nullptr;
  SelectColorButton* clr_grid = nullptr;
  QSplitter* main_splitter = nullptr;
  QFrame* frame_bscan = nullptr;
  RulerWidget* ruler_bscan_coord = nullptr;
  DrawDataLensWidget* draw_bscan = nullptr;
  RulerWidget* ruler_bscan_delay = nullptr;
  RulerWidget* ruler_bscan_depth = nullptr;
  QFrame* frame_ascan = nullptr;
  AScanWidget* ascan_draw = nullptr;
  RulerWidget* ruler_ascan_ampl = nullptr;
  RulerWidget* ruler_ascan_delay = nullptr;
  QPushButton* btn_save_ascan = nullptr;
  lens::ChannelFilterWidget* channels_filter = nullptr;
  QFrame* frame = nullptr;
  AmplFilterWidget* wgt_ampl_filter = nullptr;
  QCheckBox* cb_hws_curve = nullptr;
  QCheckBox* cb_ascan_bars = nullptr;
  QCheckBox* cb_ascan_log_ampl = nullptr;
};

}  // namespace Ui
