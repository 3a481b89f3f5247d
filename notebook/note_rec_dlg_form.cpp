/*
 * Builds the widgets and layouts of the record form and stores them in the struct's pointers,
 * which stay null until setupUi has run. Small helpers make the repeated pieces: translated text,
 * unit labels, number fields and code combos. No signals are connected and no values are filled in
 * here, so that is left to the code that owns the dialog. Widgets are created in the order they
 * appear, and Qt takes its default Tab order from that.
 */
#include "notebook/note_rec_dlg_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "notebook/channel_select_widget.h"
#include "notebook/defect_code_combo.h"
#include "notebook/ntb_type_widget.h"

namespace {

// Stands in for QObject::tr, which this plain struct lacks. Each text is looked up once, while
// setupUi runs, so a translator installed later does not change it; without a translation the
// source text comes back.
QString tr(const char* text)
{
  return QCoreApplication::translate("NoteRecDialog", text);
}

QLabel* unit_label(const char* text, QWidget* parent)
{
  auto* label = new QLabel(tr(text), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setMinimumWidth(30);
  return label;
}

// Sets no validator or input mask, so whoever reads the field must handle empty and non-numeric
// text.
QLineEdit* number_edit(QDialog* dialog, const char* name)
{
  auto* edit = new QLineEdit(dialog);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMinimumWidth(50);
  return edit;
}

notebook::DefectCodeCombo* code_combo(QDialog* dialog, const char* name)
{
  auto* combo = new notebook::DefectCodeCombo(dialog);
  combo->setObjectName(QString::fromLatin1(name));
  combo->setEditable(true);
  // Fixed holds the combo at its size hint and the cap below limits that: a hint of 260 gives 200,
  // a hint of 150 stays 150.
  combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  combo->setMaximumWidth(200);
  return combo;
}

}  // namespace

void Ui_NoteRecDialog::setupUi(QDialog* dialog)
{
  // A name the caller has already set is kept.
  if (dialog->objectName().isEmpty())
    dialog->setObjectName(QStringLiteral("NoteRecDialog"));
  dialog->resize(303, 377);
  dialog->setWindowTitle(tr("Notebook Record"));

  verticalLayout = new QVBoxLayout(dialog);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

  rec_types = new notebook::NtbTypeWidget(dialog);
  rec_types->setObjectName(QStringLiteral("rec_types"));
  rec_types->setFrameShape(QFrame::NoFrame);
  verticalLayout->addWidget(rec_types);

  // Made without a parent: addLayout below hands it to verticalLayout. Only verticalLayout is
  // installed on the dialog itself.
  horizontalLayout_2 = new QHBoxLayout();
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  edt_km = number_edit(dialog, "edt_km");
  edt_m = number_edit(dialog, "edt_m");
  edt_mm = number_edit(dialog, "edt_mm");
  horizontalLayout_2->addWidget(unit_label("Km", dialog));
  horizontalLayout_2->addWidget(edt_km);
  horizontalLayout_2->addWidget(unit_label("m", dialog));
  horizontalLayout_2->addWidget(edt_m);
  horizontalLayout_2->addWidget(unit_label("mm", dialog));
  horizontalLayout_2->addWidget(edt_mm);
  horizontalLayout_2->addStretch();
  verticalLayout->addLayout(horizontalLayout_2);

  formLayout = new QFormLayout();
  formLayout->setObjectName(QStringLiteral("formLayout"));
  cb_thread = new QComboBox(dialog);
  cb_thread->setObjectName(QStringLiteral("cb_thread"));
  w_channels = new notebook::ChannelSelectWidget(dialog);
  w_channels->setObjectName(QStringLiteral("w_channels"));
  cb_defect_code = code_combo(dialog, "cb_defect_code");
  cb_exam = code_combo(dialog, "cb_exam");
  edt_desc = new QLineEdit(dialog);
  edt_desc->setObjectName(QStringLiteral("edt_desc"));
  cb_action = new QComboBox(dialog);
  cb_action->setObjectName(QStringLiteral("cb_action"));
  cb_action->setEditable(true);
  cb_speed = new QComboBox(dialog);
  cb_speed->setObjectName(QStringLiteral("cb_speed"));
  // Free text is accepted here as in the action field, while cb_thread stays limited to its items.
  cb_speed->setEditable(true);
  edt_placment = new QPlainTextEdit(dialog);
  edt_placment->setObjectName(QStringLiteral("edt_placment"));
  edt_placment->setMinimumHeight(100);
  formLayout->addRow(tr("Thread"), cb_thread);
  formLayout->addRow(tr("Channels"), w_channels);
  formLayout->addRow(tr("Defect Code"), cb_defect_code);
  formLayout->addRow(tr("Exam"), cb_exam);
  formLayout->addRow(tr("Description"), edt_desc);
  formLayout->addRow(tr("Action"), cb_action);
  formLayout->addRow(tr("Speed Limit"), cb_speed);
  formLayout->addRow(tr("Placement"), edt_placment);
  verticalLayout->addLayout(formLayout);

  lbl_status = new QLabel(dialog);
  lbl_status->setObjectName(QStringLiteral("lbl_status"));
  // By default QLabel guesses the format, and a message containing tags could be rendered as rich
  // text.
  lbl_status->setTextFormat(Qt::PlainText);
  lbl_status->setWordWrap(true);
  lbl_status->setStyleSheet(QStringLiteral("color: #b00000;"));
  // A hidden label takes no room in the layout; setting its text does not show it.
  lbl_status->hide();
  verticalLayout->addWidget(lbl_status);

  horizontalLayout_3 = new QHBoxLayout();
  horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout_3->addStretch();
  btn_save = new QPushButton(tr("Save"), dialog);
  btn_save->setObjectName(QStringLiteral("btn_save"));
  // Starts disabled, so the dialog's own code must enable it before anything can be saved.
  btn_save->setEnabled(false);
  btn_save->setAutoDefault(true);
  btn_save->setDefault(true);
  btn_cancel = new QPushButton(tr("Cancel"), dialog);
  btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
  // Push buttons in a dialog are auto-default unless told otherwise; with this off, Enter goes to
  // Save even while Cancel has the focus.
  btn_cancel->setAutoDefault(false);
  horizontalLayout_3->addWidget(btn_save);
  horizontalLayout_3->addWidget(btn_cancel);
  verticalLayout->addLayout(horizontalLayout_3);
}
