/*
 * Builds the dialog's widget tree in code and then sets its texts. setupUi stacks four parts in a
 * vertical layout: the view options, a splitter with the magnified view above the A-scan plot, the
 * channel row and the A-scan options. Small helpers give panels, rows, rulers and panes a common
 * look. The widgets belong to their Qt parents, while the form's members give the dialog access to
 * them, so setupUi has to run before a member is used.
 */
#include "lens/lens_ultrasound_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QVBoxLayout>

#include "draw_widget/draw_data_lens_widget.h"
#include "lens/ascan_widget.h"
#include "lens/channel_filter_widget.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/ruler_widget.h"
#include "widgets/select_color_button.h"

namespace Ui {

namespace {

QFrame* raised_panel(QWidget* parent, const char* name)
{
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Raised);
  return frame;
}

QHBoxLayout* row_layout(QWidget* parent)
{
  // Passing the parent to the constructor also installs the layout on it, so a widget must not
  // have a layout yet when it comes here.
  auto* layout = new QHBoxLayout(parent);
  layout->setSpacing(3);
  layout->setContentsMargins(3, 3, 3, 3);
  return layout;
}

RulerWidget* ruler(QWidget* parent, const char* name)
{
  auto* r = new RulerWidget(parent);
  r->setObjectName(QString::fromLatin1(name));
  r->setFrameShape(QFrame::Box);
  r->setFrameShadow(QFrame::Raised);
  return r;
}

RulerWidget* side_ruler(QWidget* parent, const char* name)
{
  RulerWidget* r = ruler(parent, name);
  // As wide as its widest label.
  r->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  return r;
}

QCheckBox* check_box(QWidget* parent, const char* name)
{
  // Created without text; retranslateUi supplies it, so a new box needs a line there as well.
  auto* box = new QCheckBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QFrame* pane(QWidget* parent, const char* name)
{
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Sunken);
  return frame;
}

QGridLayout* grid(QWidget* parent)
{
  auto* layout = new QGridLayout(parent);
  // With no gaps or margins the rulers sit flush against the view they measure.
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

}  // namespace

void LensUltrasoundDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("LensUltrasoundDialog"));
  // Only a starting size: the dialog's constructor restores a stored geometry over it when there
  // is one.
  dialog->resize(463, 423);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/zoom-lens.png")));
  auto* top = new QVBoxLayout(dialog);

  frame_2 = raised_panel(dialog, "frame_2");
  QHBoxLayout* options = row_layout(frame_2);
  // The expanding spacer comes first and takes up the spare width, which pushes the controls to
  // the right edge.
  options->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  cb_save_scale = check_box(frame_2, "cb_save_scale");
  cb_show_ascan_pos = check_box(frame_2, "cb_show_ascan_pos");
  cb_show_grid = check_box(frame_2, "cb_show_grid");
  clr_grid = new SelectColorButton(frame_2);
  clr_grid->setObjectName(QStringLiteral("clr_grid"));
  clr_grid->setMinimumWidth(50);
  options->addWidget(cb_save_scale);
  options->addWidget(cb_show_ascan_pos);
  options->addWidget(cb_show_grid);
  options->addWidget(clr_grid);
  top->addWidget(frame_2);

  main_splitter = new QSplitter(Qt::Vertical, dialog);
  main_splitter->setObjectName(QStringLiteral("main_splitter"));
  // Keeps a pane from being dragged down to nothing; it stops at its minimum size.
  main_splitter->setChildrenCollapsible(false);

  frame_bscan = pane(main_splitter, "frame_bscan");
  frame_bscan->setMinimumSize(100, 100);
  QGridLayout* bscan = grid(frame_bscan);
  ruler_bscan_coord = ruler(frame_bscan, "ruler_bscan_coord");
  ruler_bscan_coord->setMinimumHeight(30);
  draw_bscan = new DrawDataLensWidget(frame_bscan);
  draw_bscan->setObjectName(QStringLiteral("draw_bscan"));
  draw_bscan->setMinimumSize(100, 100);
  ruler_bscan_delay = side_ruler(frame_bscan, "ruler_bscan_delay");
  ruler_bscan_depth = side_ruler(frame_bscan, "ruler_bscan_depth");
  // The coordinate ruler shares column 0 with the view and so has its width; the delay and depth
  // rulers share row 1 and have its height. Moving a ruler to another cell would put its ticks out
  // of line with the picture.
  bscan->addWidget(ruler_bscan_coord, 0, 0);
  bscan->addWidget(draw_bscan, 1, 0);
  bscan->addWidget(ruler_bscan_delay, 1, 1);
  bscan->addWidget(ruler_bscan_depth, 1, 2);
  // The pane is already in the splitter through its parent; addWidget moves it to the end, so the
  // order of these calls puts this view above the A-scan pane.
  main_splitter->addWidget(frame_bscan);

  frame_ascan = pane(main_splitter, "frame_ascan");
  frame_ascan->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QGridLayout* ascan = grid(frame_ascan);
  ascan_draw = new AScanWidget(frame_ascan);
  ascan_draw->setObjectName(QStringLiteral("ascan_draw"));
  ascan_draw->setMinimumSize(100, 100);
  ruler_ascan_ampl = ruler(frame_ascan, "ruler_ascan_ampl");
  ruler_ascan_delay = ruler(frame_ascan, "ruler_ascan_delay");
  btn_save_ascan = new QPushButton(frame_ascan);
  btn_save_ascan->setObjectName(QStringLiteral("btn_save_ascan"));
  btn_save_ascan->setFlat(true);
  btn_save_ascan->setIcon(QIcon(QStringLiteral(":/images/save-37-256.png")));
  // Lets the button fill the height of its corner cell, beside the delay ruler and below the
  // amplitude ruler.
  btn_save_ascan->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
  ascan->addWidget(ascan_draw, 0, 0);
  ascan->addWidget(ruler_ascan_ampl, 0, 1);
  ascan->addWidget(ruler_ascan_delay, 1, 0);
  ascan->addWidget(btn_save_ascan, 1, 1);
  // Only row 0 and column 0 stretch, so the plot takes up the extra space, while the rulers' row
  // and column keep a minimum of 30 pixels.
  ascan->setRowStretch(0, 1);
  ascan->setColumnStretch(0, 1);
  ascan->setColumnMinimumWidth(1, 30);
  ascan->setRowMinimumHeight(1, 30);
  main_splitter->addWidget(frame_ascan);
  top->addWidget(main_splitter);

  channels_filter = new lens::ChannelFilterWidget(dialog);
  channels_filter->setObjectName(QStringLiteral("channels_filter"));
  channels_filter->setFrameShape(QFrame::Panel);
  channels_filter->setFrameShadow(QFrame::Raised);
  // Gives the channel row its layout in advance: SetChannels finds it and adds the boxes there,
  // and creates one of its own only when there is none.
  row_layout(channels_filter);
  top->addWidget(channels_filter);

  frame = raised_panel(dialog, "frame");
  QHBoxLayout* ascan_options = row_layout(frame);
  ascan_options->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  wgt_ampl_filter = new AmplFilterWidget(frame);
  wgt_ampl_filter->setObjectName(QStringLiteral("wgt_ampl_filter"));
  // No minimum of its own: the chooser's, which holds its longest level ("-15 dB") whole.
  cb_hws_curve = check_box(frame, "cb_hws_curve");
  cb_ascan_bars = check_box(frame, "cb_ascan_bars");
  cb_ascan_log_ampl = check_box(frame, "cb_ascan_log_ampl");
  // The order of the addWidget calls, not that of creation, sets the order from left to right.
  ascan_options->addWidget(wgt_ampl_filter);
  ascan_options->addWidget(cb_hws_curve);
  ascan_options->addWidget(cb_ascan_bars);
  ascan_options->addWidget(cb_ascan_log_ampl);
  top->addWidget(frame);

  // Has to come last, because it writes through the check box pointers assigned above.
  retranslateUi(dialog);
}

void LensUltrasoundDialog::retranslateUi(QDialog* dialog)
{
  const auto tr = [](const char* text) {
    // The first argument is the context under which translations are looked up; a text with no
    // entry there is shown in its English source form. It must match the context in the
    // translation files.
    return QCoreApplication::translate("LensUltrasoundDialog", text);
  };
  dialog->setWindowTitle(tr("Lens"));
  cb_save_scale->setText(tr("Save Scale"));
  cb_show_ascan_pos->setText(tr("A-Scan Pos"));
  cb_show_grid->setText(tr("Show Grid"));
  cb_hws_curve->setText(tr("HWS Curve"));
  cb_ascan_bars->setText(tr("A-Bars"));
  cb_ascan_log_ampl->setText(tr("Ampl Log"));
}

}  // namespace Ui
