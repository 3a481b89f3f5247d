#include "notebook/note_rec_dlg.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "data/channels.h"
#include "data/notebook.h"
#include "notebook/channel_select_widget.h"
#include "notebook/defect_code_combo.h"
#include "notebook/notebook_services.h"
#include "notebook/ntb_type_widget.h"

namespace notebook {

namespace {

QString utf8(const std::string& text)
{
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

int to_int(const QString& text)
{
  return text.toInt();  // 0 when it is not a number
}

}  // namespace

NoteRecDlg::NoteRecDlg(QWidget* parent, const Parameters& parameters,
                       const data::Channels& channels)
    : QDialog(parent), m_ui(std::make_unique<Ui_NoteRecDialog>())
{
  // A record is placed by the GPS request when it is saved, never at 0,0 by default.
  m_record.lat.reset();
  m_record.lon.reset();
  m_ui->setupUi(this);
  Ui_NoteRecDialog& ui = *m_ui;
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);

  ui.edt_km->setValidator(new QIntValidator(-4000, 4000, ui.edt_km));
  ui.edt_m->setValidator(new QIntValidator(0, 3000, ui.edt_m));
  ui.edt_mm->setValidator(new QIntValidator(0, 999, ui.edt_mm));

  ui.rec_types->Init(parameters.types);
  ui.cb_defect_code->Init(parameters.defect_codes);
  ui.cb_exam->Init(parameters.defect_codes);

  QStringList names;
  const auto& items = channels.items();
  if (!items.empty()) {
    const int rail = items.front().rail;
    for (const data::Channel& channel : items)
      if (channel.rail == rail)
        names.push_back(utf8(channel.name));
  }
  ui.w_channels->Init(names);

  ui.cb_speed->setInsertPolicy(QComboBox::NoInsert);
  ui.cb_speed->addItem(tr("Close"), -1);
  ui.cb_speed->addItem(tr("Default"), 0);
  for (int speed = 10; speed <= 200; speed += 10)
    ui.cb_speed->addItem(QString::number(speed), speed);
  ui.cb_speed->setCurrentIndex(1);

  ui.cb_action->setInsertPolicy(QComboBox::NoInsert);
  ui.cb_action->addItem(QString());
  ui.cb_action->addItems(parameters.actions);

  ui.cb_thread->addItem(tr("Left"), -1);
  ui.cb_thread->addItem(tr("Right"), 1);
  ui.cb_thread->addItem(QString(), 0);
  ui.cb_thread->setCurrentIndex(2);

  connect(ui.rec_types, &NtbTypeWidget::OnChanged, this, &NoteRecDlg::on_changed);
  for (QLineEdit* edit : {ui.edt_km, ui.edt_m, ui.edt_mm, ui.edt_desc})
    connect(edit, &QLineEdit::textChanged, this, &NoteRecDlg::on_changed);
  for (QComboBox* combo : std::initializer_list<QComboBox*>{ui.cb_thread, ui.cb_defect_code,
                                                            ui.cb_exam, ui.cb_action, ui.cb_speed})
    connect(combo, &QComboBox::currentTextChanged, this, &NoteRecDlg::on_changed);
  connect(ui.edt_placment, &QPlainTextEdit::textChanged, this, &NoteRecDlg::on_changed);
  connect(ui.w_channels, &ChannelSelectWidget::OnItemChanged, this, &NoteRecDlg::on_changed);
  connect(ui.cb_action, &QComboBox::currentTextChanged, this, &NoteRecDlg::on_processreport);
  connect(ui.btn_save, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui.btn_cancel, &QPushButton::clicked, this, &QDialog::reject);

  NotebookServices::RestoreGeometry(this, GeometryKey::RecordEditor);
}

NoteRecDlg::~NoteRecDlg()
{
  NotebookServices::SaveGeometry(this, GeometryKey::RecordEditor);
}

void NoteRecDlg::SetRec(const quorvex_data_lib::NotebookRecord& stored)
{
  stored_record = &stored;
  m_record = stored;
  show_values();
  QStringList names;
  for (const std::string& name : stored.channel)
    names.push_back(utf8(name));
  tick_channels(names);
  m_speed_valid = true;
}

void NoteRecDlg::NewRec(int thread, int mark_coord, const quorvex_data_lib::PathCoord& path,
                        const QStringList& names)
{
  m_record.thread = thread;
  m_record.id = -1;
  m_record.km = path.km;
  m_record.mm = path.mm;
  m_record.mark_coord = mark_coord;
  show_values();
  tick_channels(names);
  read_values();
  m_ui->btn_save->setEnabled(m_speed_valid);
}

void NoteRecDlg::tick_channels(const QStringList& names)
{
  ChannelSelectWidget* list = m_ui->w_channels;
  const QStringList offered = list->items();
  for (const QString& name : names) {
    if (!offered.contains(name))
      list->Init({name});
    list->setChecked(name, true);
  }
  list->updateTitle();
}

int NoteRecDlg::speed_entry(int speed_limit)
{
  QComboBox* speed = m_ui->cb_speed;
  for (int i = 0; i < speed->count(); ++i)
    if (speed->itemData(i).toInt() == speed_limit)
      return i;
  int at = 0;
  while (at < speed->count() && speed->itemData(at).toInt() < speed_limit)
    ++at;
  const QString text = speed_limit < 0 ? tr("Close") + QStringLiteral(" (%1)").arg(speed_limit)
                                       : QString::number(speed_limit);
  speed->insertItem(at, text, speed_limit);
  return at;
}

void NoteRecDlg::show_values()
{
  Ui_NoteRecDialog& ui = *m_ui;
  {
    const QSignalBlocker blocker(ui.rec_types);
    ui.rec_types->Set(m_record);
  }
  {
    const QSignalBlocker blocker(ui.cb_thread);
    const int index = ui.cb_thread->findData(m_record.thread);
    ui.cb_thread->setCurrentIndex(index >= 0 ? index : 2);
  }
  for (auto [edit, value] :
       {std::pair{ui.edt_km, m_record.km}, std::pair{ui.edt_m, m_record.mm / 1000},
        std::pair{ui.edt_mm, m_record.mm % 1000}}) {
    const QSignalBlocker blocker(edit);
    edit->setText(QString::number(value));
  }
  for (const std::string& name : m_record.channel)
    ui.w_channels->setChecked(utf8(name), true);
  ui.cb_defect_code->Set(m_record.defect_code);
  ui.cb_exam->Set(m_record.exam);
  {
    const QSignalBlocker blocker(ui.edt_desc);
    ui.edt_desc->setText(utf8(m_record.description));
    ui.edt_desc->setCursorPosition(0);  // the start of a long description shows
  }
  {
    const QSignalBlocker blocker(ui.cb_action);
    ui.cb_action->setCurrentText(utf8(m_record.action));
  }
  {
    const QSignalBlocker blocker(ui.cb_speed);
    ui.cb_speed->setCurrentIndex(speed_entry(m_record.speed_limit));
  }
  {
    const QSignalBlocker blocker(ui.edt_placment);
    ui.edt_placment->setPlainText(utf8(m_record.placement));
  }
}

void NoteRecDlg::read_values()
{
  Ui_NoteRecDialog& ui = *m_ui;
  ui.rec_types->Read(m_record);
  m_record.thread = ui.cb_thread->currentData().toInt();
  m_record.km = to_int(ui.edt_km->text());
  m_record.mm = to_int(ui.edt_m->text()) * 1000 + to_int(ui.edt_mm->text());
  m_record.defect_code = ui.cb_defect_code->Get();
  m_record.exam = ui.cb_exam->Get();
  m_record.description = ui.edt_desc->text().toStdString();
  m_record.action = ui.cb_action->currentText().toStdString();

  // The entry shown gives its value; a typed whole number is the limit itself.
  const QString speed_text = ui.cb_speed->currentText();
  const int entry = ui.cb_speed->findText(speed_text, Qt::MatchExactly);
  bool ok = entry >= 0;
  int speed = ok ? ui.cb_speed->itemData(entry).toInt() : speed_text.trimmed().toInt(&ok);
  m_speed_valid = ok;
  if (ok)
    m_record.speed_limit = speed;

  m_record.placement = ui.edt_placment->toPlainText().toStdString();
  m_record.channel.clear();
  for (const QString& name : ui.w_channels->checkedItems())
    m_record.channel.insert(name.toStdString());
}

void NoteRecDlg::on_changed()
{
  read_values();
  const bool changed = !stored_record || !data::SameRecord(m_record, *stored_record);
  m_ui->btn_save->setEnabled(changed && m_speed_valid);
}

void NoteRecDlg::on_processreport()
{
  m_ui->rec_types->SetReport(!m_ui->cb_action->currentText().isEmpty());
}

void NoteRecDlg::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  const int width = m_ui->cb_thread->width();
  m_ui->cb_defect_code->SetWidth(width);
  m_ui->cb_exam->SetWidth(width);
}

}  // namespace notebook
