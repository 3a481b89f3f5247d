/*
 * Editor dialog for a notebook record, built on comparing copies. m_loaded is the record as it
 * came, m_shown is what the widgets read back before any edit, and m_record is the working copy,
 * rebuilt after a change from m_loaded and the widgets. SetRec or NewRec fills the widgets with
 * signals blocked and then fixes m_shown. From there on an edit runs on_changed, which reads the
 * widgets, sets the Save button and writes the status line. Saving hands m_record to the saver,
 * whose answer closes the dialog or opens it for editing again.
 */
#include "notebook/note_rec_dlg.h"

#include <algorithm>
#include <limits>
#include <map>

#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>

#include "channels/channels.h"
#include "data/notebook.h"
#include "notebook/channel_select_widget.h"
#include "notebook/defect_code_combo.h"
#include "notebook/ntb_type_widget.h"
#include "utils/text_conversion.h"

namespace notebook {

namespace {

int to_int(const QString& text)
{
  return text.toInt();  // 0 when it is not a number
}

// The form's label of a field row.
QString label_of(const QFormLayout* form, QWidget* field)
{
  // A field without a label, or whose label is no QLabel, gives an empty text.
  const auto* label = qobject_cast<const QLabel*>(form->labelForField(field));
  return label ? label->text() : QString();
}

QString locked_text(const QString& label)
{
  return NoteRecDlg::tr(
             "%1 cannot be edited here without changing it; it is shown read-only and kept as "
             "stored.")
      .arg(label);
}

}  // namespace

NoteRecDlg::NoteRecDlg(QWidget* parent, const Parameters& parameters,
                       const data::Channels& channels, NotebookEnv env)
    : QDialog(parent), m_env(std::move(env)), m_ui(std::make_unique<Ui_NoteRecDialog>())
{
  // A record is placed by the GPS request when it is saved, never at 0,0 by default.
  m_record.lat.reset();
  m_record.lon.reset();
  m_ui->setupUi(this);
  Ui_NoteRecDialog& ui = *m_ui;
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);

  // The validators check typing only. setText in show_values can still put in a value outside
  // these ranges, such as a negative remainder.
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
        names.push_back(utils::from_utf8(channel.name));
  }
  ui.w_channels->Init(names);

  ui.cb_speed->setInsertPolicy(QComboBox::NoInsert);
  ui.cb_speed->addItem(tr("Close"), -1);
  ui.cb_speed->addItem(tr("Default"), 0);
  // The values run upwards, -1, 0, then 10 to 200; speed_entry relies on that order when it
  // inserts one.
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

  // Connected after the lists are filled, so that filling them runs no on_changed.
  connect(ui.rec_types, &NtbTypeWidget::OnChanged, this, &NoteRecDlg::on_changed);
  for (QLineEdit* edit : {ui.edt_km, ui.edt_m, ui.edt_mm, ui.edt_desc})
    connect(edit, &QLineEdit::textChanged, this, &NoteRecDlg::on_changed);
  for (QComboBox* combo : std::initializer_list<QComboBox*>{ui.cb_thread, ui.cb_defect_code,
                                                            ui.cb_exam, ui.cb_action, ui.cb_speed})
    connect(combo, &QComboBox::currentTextChanged, this, &NoteRecDlg::on_changed);
  connect(ui.edt_placment, &QPlainTextEdit::textChanged, this, &NoteRecDlg::on_changed);
  connect(ui.w_channels, &ChannelSelectWidget::OnItemChanged, this, &NoteRecDlg::on_changed);
  connect(ui.cb_action, &QComboBox::currentTextChanged, this, &NoteRecDlg::on_processreport);
  connect(ui.btn_save, &QPushButton::clicked, this, &NoteRecDlg::accept);
  connect(ui.btn_cancel, &QPushButton::clicked, this, &QDialog::reject);

  // A line of status keeps its room while hidden, so that "Saving the record..." needs no larger
  // window: a window manager may take its time to grow one, and the buttons were cut meanwhile.
  QLabel* status = m_ui->lbl_status;
  QSizePolicy policy = status->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  status->setSizePolicy(policy);
  status->setMinimumHeight(status->fontMetrics().lineSpacing());

  m_env.RestoreGeometry(this, GeometryKey::RecordEditor);
}

NoteRecDlg::~NoteRecDlg()
{
  // Done here, so the geometry is kept however the dialog was closed.
  m_env.SaveGeometry(this, GeometryKey::RecordEditor);
}

void NoteRecDlg::SetRec(const quorvex_data_lib::NotebookRecord& stored)
{
  m_stored = stored;
  m_loaded = stored;
  m_record = stored;
  // A placement written with CRLF throughout stays so; any other CR cannot be shown as it is.
  m_placement_crlf = utils::from_utf8(stored.placement).contains(QStringLiteral("\r\n"));
  // The line-end flag must be set by now: show_values uses it, and so does read_widgets when the
  // snapshot is taken.
  show_values();
  QStringList names;
  for (const std::string& name : stored.channel)
    names.push_back(utils::from_utf8(name));
  // show_values ticked the names on offer; this adds and ticks the rest. It has to come before the
  // snapshot, or a name off the list would count as lost and lock the field.
  tick_channels(names);
  take_snapshot();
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
  m_placement_crlf = false;
  show_values();
  tick_channels(names);
  // A new record is what the editor shows.
  m_loaded = m_record;
  // Reading into m_loaded makes the values shown the starting point, so read_values later finds a
  // difference only where the user edits.
  m_speed_valid = read_widgets(m_loaded);
  m_record = m_loaded;
  m_shown = m_loaded;
  m_ui->btn_save->setEnabled(m_speed_valid);
}

void NoteRecDlg::SetSaver(Saver saver)
{
  m_saver = std::move(saver);
}

void NoteRecDlg::accept()
{
  if (m_saving || !m_ui->btn_save->isEnabled())
    return;
  if (!m_saver) {
    QDialog::accept();
    return;
  }
  // Comes before the saver, which may answer at once. In the other order that answer would clear
  // the flag first, and the editor would then stay disabled.
  set_saving(true);
  // The answer may come after the editor is gone, hence the QPointer. The qualified
  // QDialog::accept below bypasses the override, which would start another save.
  m_saver(m_record, [editor = QPointer<NoteRecDlg>(this)](bool saved) {
    if (!editor)
      return;
    editor->set_saving(false);
    if (saved)
      editor->QDialog::accept();
    // Else it stays open with what the user typed, to try again.
  });
}

void NoteRecDlg::reject()
{
  // A save on its way ends first: its answer says whether the record was stored.
  if (!m_saving)
    QDialog::reject();
}

void NoteRecDlg::set_saving(bool saving)
{
  m_saving = saving;
  // Disabling the direct children takes everything inside them along.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != m_ui->lbl_status)
      child->setEnabled(!saving);
  if (saving) {
    m_ui->lbl_status->setText(tr("Saving the record..."));
    m_ui->lbl_status->setVisible(true);
  } else {
    // Sets the Save button from the record again and puts the usual status lines in place of the
    // saving text.
    on_changed();
  }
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
  // Neither setChecked nor its callers' loops refresh the button's text, so it is done once for
  // all names.
  list->updateTitle();
}

// Returns the index of the entry for this limit, inserting one if needed. In the initial list 45
// goes to index 6, before 50, 250 goes to the end, and -5 goes first as "Close (-5)". The number
// in that text sets it apart from "Close", since read_widgets finds the value by the text.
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

int NoteRecDlg::thread_entry(int thread)
{
  QComboBox* threads = m_ui->cb_thread;
  const int index = threads->findData(thread);
  if (index >= 0)
    return index;
  // A thread 3, for example, is appended as "3". read_widgets takes the entry's data, so the text
  // is for display only.
  threads->addItem(QString::number(thread), thread);
  return threads->count() - 1;
}

// Puts m_record into the widgets. Signals are blocked because on_changed would rebuild m_record
// from m_loaded and half-filled widgets while it is still being shown. The channel list and the
// two code combos block their own.
void NoteRecDlg::show_values()
{
  Ui_NoteRecDialog& ui = *m_ui;
  {
    const QSignalBlocker blocker(ui.rec_types);
    ui.rec_types->Set(m_record);
  }
  {
    const QSignalBlocker blocker(ui.cb_thread);
    ui.cb_thread->setCurrentIndex(thread_entry(m_record.thread));
  }
  // 12345 mm shows as 12 and 345, and -1500 as -1 and -500: division and remainder both truncate
  // toward zero, so the sum in read_widgets restores the value.
  for (auto [edit, value] :
       {std::pair{ui.edt_km, m_record.km}, std::pair{ui.edt_m, m_record.mm / 1000},
        std::pair{ui.edt_mm, m_record.mm % 1000}}) {
    const QSignalBlocker blocker(edit);
    edit->setText(QString::number(value));
  }
  for (const std::string& name : m_record.channel)
    ui.w_channels->setChecked(utils::from_utf8(name), true);
  ui.cb_defect_code->Set(m_record.defect_code);
  ui.cb_exam->Set(m_record.exam);
  {
    const QSignalBlocker blocker(ui.edt_desc);
    ui.edt_desc->setText(utils::from_utf8(m_record.description));
    ui.edt_desc->setCursorPosition(0);  // the start of a long description shows
  }
  {
    const QSignalBlocker blocker(ui.cb_action);
    ui.cb_action->setCurrentText(utils::from_utf8(m_record.action));
  }
  {
    const QSignalBlocker blocker(ui.cb_speed);
    ui.cb_speed->setCurrentIndex(speed_entry(m_record.speed_limit));
  }
  {
    const QSignalBlocker blocker(ui.edt_placment);
    QString placement = utils::from_utf8(m_record.placement);
    if (m_placement_crlf)
      placement.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui.edt_placment->setPlainText(placement);
  }
}

// Overwrites in `out` what the widgets show and leaves the speed limit alone when the typed one is
// invalid, so the caller passes in a filled record.
bool NoteRecDlg::read_widgets(quorvex_data_lib::NotebookRecord& out) const
{
  const Ui_NoteRecDialog& ui = *m_ui;
  ui.rec_types->Read(out);
  out.thread = ui.cb_thread->currentData().toInt();
  out.km = to_int(ui.edt_km->text());
  // The sum is taken in 64 bits and then clamped, so it cannot overflow an int. An empty field
  // counts as 0.
  const qint64 mm = qint64(to_int(ui.edt_m->text())) * 1000 + to_int(ui.edt_mm->text());
  out.mm =
      int(std::clamp<qint64>(mm, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  out.defect_code = ui.cb_defect_code->Get();
  out.exam = ui.cb_exam->Get();
  out.description = utils::to_utf8(ui.edt_desc->text());
  out.action = utils::to_utf8(ui.cb_action->currentText());

  // The entry shown gives its value; a typed whole number is the limit itself.
  const QString speed_text = ui.cb_speed->currentText();
  // "Close" gives -1 and a typed " 45 " gives 45, while "4x" or an empty field makes the method
  // return false.
  const int entry = ui.cb_speed->findText(speed_text, Qt::MatchExactly);
  bool ok = entry >= 0;
  const int speed = ok ? ui.cb_speed->itemData(entry).toInt() : speed_text.trimmed().toInt(&ok);
  if (ok)
    out.speed_limit = speed;

  QString placement = ui.edt_placment->toPlainText();
  // Every LF becomes CRLF here. A text stored with mixed line ends therefore reads back changed,
  // and take_snapshot locks its field.
  if (m_placement_crlf)
    placement.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  out.placement = utils::to_utf8(placement);

  // A ticked name keeps the bytes it was loaded with, even where they are not UTF-8.
  std::map<QString, std::string> loaded;
  // Of two names that decode to the same text, emplace keeps the first. The names read back then
  // differ from the loaded ones, which locks the field.
  for (const std::string& name : m_loaded.channel)
    loaded.emplace(utils::from_utf8(name), name);
  out.channel.clear();
  for (const QString& name : ui.w_channels->checkedItems()) {
    const auto found = loaded.find(name);
    out.channel.insert(found != loaded.end() ? found->second : utils::to_utf8(name));
  }
  return ok;
}

void NoteRecDlg::read_values()
{
  quorvex_data_lib::NotebookRecord now = m_loaded;
  m_speed_valid = read_widgets(now);

  // A field comes from its widget only once the widget shows something else than it did when
  // the record was loaded; until then it is written back as it came.
  using Record = quorvex_data_lib::NotebookRecord;
  Record next = m_loaded;
  // Setting a widget back to what it first showed also brings back the loaded value, so undoing an
  // edit by hand leaves no trace in the record.
  const auto take = [&](auto Record::*field) {
    if (!(now.*field == m_shown.*field))
      next.*field = now.*field;
  };
  // These two go together: a change in either takes both, so a loaded value is never mixed with an
  // edited one.
  if (now.included != m_shown.included || now.ntb_type != m_shown.ntb_type) {
    next.included = now.included;
    next.ntb_type = now.ntb_type;
  }
  take(&Record::thread);
  take(&Record::km);
  take(&Record::mm);
  take(&Record::defect_code);
  take(&Record::exam);
  take(&Record::description);
  take(&Record::action);
  take(&Record::placement);
  take(&Record::channel);
  // While the typed speed is invalid the last valid one stays: after a change from 40 to 60,
  // typing "60x" keeps 60.
  if (m_speed_valid)
    take(&Record::speed_limit);
  else
    next.speed_limit = m_record.speed_limit;
  m_record = next;
}

// Reads the widgets back right after loading; a text that comes back different cannot be held by
// its widget. Take a stored defect code "crack" where the table has no such code but a description
// "Crack" with code "21": the combo shows "crack", Get returns "21", and the field is locked.
// Thread and speed limit need no such check, as their lists gain an entry for a value they lack.
void NoteRecDlg::take_snapshot()
{
  m_shown = m_loaded;
  read_widgets(m_shown);
  Ui_NoteRecDialog& ui = *m_ui;
  const std::pair<bool, QWidget*> fields[] = {
      {m_shown.defect_code != m_loaded.defect_code, ui.cb_defect_code},
      {m_shown.exam != m_loaded.exam, ui.cb_exam},
      {m_shown.description != m_loaded.description, ui.edt_desc},
      {m_shown.action != m_loaded.action, ui.cb_action},
      {m_shown.placement != m_loaded.placement, ui.edt_placment},
      {m_shown.channel != m_loaded.channel, ui.w_channels},
  };
  for (const auto& [cut, field] : fields)
    if (cut)
      lock_field(field);
  update_status();
}

// Text fields turn read-only, so their content can still be scrolled and copied; other widgets are
// disabled. The label is kept because update_status rebuilds its lines from m_locked each time.
void NoteRecDlg::lock_field(QWidget* field)
{
  const QString label = label_of(m_ui->formLayout, field);
  m_locked.push_back(label);
  if (auto* line = qobject_cast<QLineEdit*>(field))
    line->setReadOnly(true);
  else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
    text->setReadOnly(true);
  else
    field->setEnabled(false);
  field->setToolTip(Qt::convertFromPlainText(locked_text(label)));
}

void NoteRecDlg::update_status()
{
  Ui_NoteRecDialog& ui = *m_ui;
  QStringList lines;
  if (m_speed_valid) {
    ui.cb_speed->setStyleSheet(QString());
    ui.cb_speed->setToolTip(QString());
  } else {
    const QString why = tr("%1: \"%2\" is not a whole number, so the record cannot be saved.")
                            .arg(label_of(ui.formLayout, ui.cb_speed), ui.cb_speed->currentText());
    ui.cb_speed->setStyleSheet(QStringLiteral("QComboBox { border: 2px solid #d00000; }"));
    // A tool tip may take its text for rich text; the conversion keeps typed characters such as
    // '<' literal.
    ui.cb_speed->setToolTip(Qt::convertFromPlainText(why));
    lines.push_back(why);
  }
  for (const QString& label : m_locked)
    lines.push_back(locked_text(label));
  // The speed message comes first, then one line for each locked field. With no lines the label is
  // hidden.
  ui.lbl_status->setText(lines.join(QLatin1Char('\n')));
  ui.lbl_status->setVisible(!lines.isEmpty());
}

void NoteRecDlg::on_changed()
{
  read_values();
  // A new record has no m_stored and so counts as changed; only an invalid speed limit then
  // disables Save. The comparison needs the m_record that read_values has just rebuilt.
  const bool changed = !m_stored || !data::SameRecord(m_record, *m_stored);
  m_ui->btn_save->setEnabled(changed && m_speed_valid);
  update_status();
}

void NoteRecDlg::on_processreport()
{
  // Follows the action: true for any text, false once it is empty.
  m_ui->rec_types->SetReport(!m_ui->cb_action->currentText().isEmpty());
}

void NoteRecDlg::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  // The code combos are capped at the width of the thread combo, so long descriptions do not widen
  // them.
  const int width = m_ui->cb_thread->width();
  m_ui->cb_defect_code->SetWidth(width);
  m_ui->cb_exam->SetWidth(width);
}

}  // namespace notebook
