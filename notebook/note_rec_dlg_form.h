#pragma once

class QDialog;
class QComboBox;
class QHBoxLayout;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace notebook {
class ChannelSelectWidget;
class DefectCodeCombo;
class NtbTypeWidget;
}  // namespace notebook

// The record editor's form: type row, Km/m/mm row, the field rows, a status line, Save and Cancel.
// Texts are translated in the context "NoteRecDialog". The widgets belong to the dialog. Save is
// the dialog's one default button (Enter saves when it is enabled); no other push button is a
// default or auto-default button. The status line shows plain text only and is hidden while empty.
struct Ui_NoteRecDialog
{
  QVBoxLayout* verticalLayout = nullptr;
  notebook::NtbTypeWidget* rec_types = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QLineEdit* edt_km = nullptr;
  QLineEdit* edt_m = nullptr;
  QLineEdit* edt_mm = nullptr;
  QFormLayout* formLayout = nullptr;
  QComboBox* cb_thread = nullptr;
  notebook::ChannelSelectWidget* w_channels = nullptr;
  notebook::DefectCodeCombo* cb_defect_code = nullptr;
  notebook::DefectCodeCombo* cb_exam = nullptr;
  QLineEdit* edt_desc = nullptr;
  QComboBox* cb_action = nullptr;
  QComboBox* cb_speed = nullptr;
  QPlainTextEdit* edt_placment = nullptr;
  QLabel* lbl_status = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  QPushButton* btn_save = nullptr;
  QPushButton* btn_cancel = nullptr;

  void setupUi(QDialog* dialog);
};
