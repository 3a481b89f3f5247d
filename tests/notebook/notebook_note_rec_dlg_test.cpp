// The record editor: loading and reading back a record, Save enabling, the speed, thread,
// position and channel fields, the action switching the record type, Enter and Save, a failed
// save, and stored texts the widgets cannot hold whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QUrl>

#include "channels/channels.h"
#include "data/notebook.h"
#include "notebook/channel_select_widget.h"
#include "notebook/defect_code_combo.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_parameters.h"
#include "notebook/ntb_type_widget.h"
#include "support/channel_builder.h"

namespace {

using notebook::NoteRecDlg;
using notebook::Parameters;
using quorvex_data_lib::NotebookRecord;

// Built on the first call and kept until the program ends, so it outlives the editors that the
// tests create from it.
const Parameters& parameters()
{
  static const Parameters p;  // the built-in tables
  return p;
}

// The names stand as C, B, A, D while the tests expect the editor to offer A, B: it sorts them and
// leaves out the entries built with 2 as first argument. That offer is the same for a record on
// thread -1 and one on thread 1.
const data::Channels& channels()
{
  static const data::Channels list(
      {test_support::ChannelBuilder(2, 1).name("C"), test_support::ChannelBuilder(1, 2).name("B"),
       test_support::ChannelBuilder(1, 1).name("A"), test_support::ChannelBuilder(2, 0).name("D")});
  return list;
}

// The common starting record; tests change single fields of their copy. One coordinate is set and
// the other absent, so that a round trip shows both states surviving. The placement has two lines,
// which a single-line field could not hold.
NotebookRecord stored()
{
  NotebookRecord r;
  r.id = 4;
  r.mark_coord = 1500;
  r.km = 12;
  r.mm = 345678;
  r.defect_code = "10.1";
  r.exam = "own exam";
  r.description = "desc";
  r.action = "3 часа";
  r.placement = "line1\nline2";
  r.speed_limit = 40;
  r.thread = -1;
  r.included = true;
  r.channel = {"A"};
  r.lat = 55.5;
  r.lon = std::nullopt;
  return r;
}

// The member ui refers into dlg, so dlg must stay declared before it: members are built in the
// order of declaration. save() tells whether the Save button is enabled, which is how the tests
// see whether the editor finds something to save.
struct Editor
{
  NoteRecDlg dlg{nullptr, parameters(), channels(), {}};
  Ui_NoteRecDialog& ui = dlg.ui();
  bool save() const { return ui.btn_save->isEnabled(); }
};

TEST(NoteRecDlg, AStoredRecordRoundTripsAndSaveFollowsTheDifference)
{
  const NotebookRecord r = stored();
  Editor e;
  e.dlg.SetRec(r);
  // Loading fills the widgets, and their change signals must not count as edits: Save stays off
  // until a value differs from the record.
  EXPECT_FALSE(e.save());
  EXPECT_EQ(e.ui.edt_km->text(), "12");
  // The millimetres are split over two fields: 345678 is 345 whole metres and 678 left over.
  EXPECT_EQ(e.ui.edt_m->text(), "345");
  EXPECT_EQ(e.ui.edt_mm->text(), "678");
  EXPECT_EQ(e.ui.cb_thread->currentText(), "Left");
  EXPECT_EQ(e.ui.cb_speed->currentText(), "40");
  EXPECT_EQ(e.ui.w_channels->checkedItems(), QStringList({"A"}));
  EXPECT_EQ(e.ui.w_channels->items(), QStringList({"A", "B"}));  // rail 1 only
  // The list shows the code followed by a blank and more text, yet the record read back below must
  // hold just "10.1".
  EXPECT_TRUE(e.ui.cb_defect_code->currentText().startsWith("10.1 "));

  e.ui.edt_desc->setText("other");
  EXPECT_TRUE(e.save());
  EXPECT_EQ(e.dlg.record().description, "other");
  // Typing the old text again turns Save off, so the state comes from comparing values and not
  // from a flag that remembers an edit.
  e.ui.edt_desc->setText("desc");
  EXPECT_FALSE(e.save());
  // Everything read back equals the stored record, lat and lon included.
  const NotebookRecord& back = e.dlg.record();
  EXPECT_EQ(back.defect_code, "10.1");
  EXPECT_EQ(back.exam, "own exam");
  EXPECT_EQ(back.placement, "line1\nline2");
  EXPECT_EQ(back.lat, std::optional<double>(55.5));
  EXPECT_FALSE(back.lon.has_value());
  EXPECT_TRUE(back.included);
  EXPECT_EQ(back.id, 4);
}

// The store may drop or change the record while its editor is open (a removal's answer comes):
// the editor compares with the record as it was given, a copy of its own.
TEST(NoteRecDlg, SaveFollowsTheRecordAsGivenAfterTheStoreDroppedIt)
{
  auto given = std::make_unique<NotebookRecord>(stored());
  Editor e;
  e.dlg.SetRec(*given);
  // Changing the original and then freeing it covers both ways of sharing it. Were the editor
  // still comparing with this object, going back to "desc" would leave Save enabled, or memory
  // already released would be read.
  given->description = "changed in the store";
  given.reset();
  e.ui.edt_desc->setText("other");
  EXPECT_TRUE(e.save());
  e.ui.edt_desc->setText("desc");
  EXPECT_FALSE(e.save());
}

TEST(NoteRecDlg, ANewRecordCanBeSavedAtOnceWithoutPosition)
{
  Editor e;
  // The arguments arrive in the record as thread, mark coordinate, km with mm, and channels. Save
  // is on at once, with no edit needed, unlike after SetRec.
  e.dlg.NewRec(1, 2500, {7, 12345}, {"B"});
  EXPECT_TRUE(e.save());
  const NotebookRecord& r = e.dlg.record();
  EXPECT_EQ(r.id, -1);
  EXPECT_EQ(r.mark_coord, 2500);
  EXPECT_EQ(r.km, 7);
  EXPECT_EQ(r.mm, 12345);
  EXPECT_EQ(r.thread, 1);
  EXPECT_FALSE(r.included);
  EXPECT_EQ(r.ntb_type, "");
  EXPECT_EQ(r.speed_limit, 0);
  EXPECT_EQ(r.channel, (std::set<std::string>{"B"}));
  // Absent until the GPS request fills them: never saved at 0,0.
  EXPECT_FALSE(r.lat.has_value());
  EXPECT_FALSE(r.lon.has_value());
}

TEST(NoteRecDlg, SpeedLimitsOffTheListAreKeptAndTypedNumbersCount)
{
  // A limit has to survive an edit of another field: after_edit is read once the description has
  // changed. The odd value -7 shows its number beside "Close", so it does not pass for the plain
  // -1, and it must not be turned into -1.
  struct Case
  {
    int stored;
    QString shown;
    int after_edit;
  };
  const Case cases[] = {{15, "15", 15},    {250, "250", 250}, {-1, "Close", -1},
                        {0, "Default", 0}, {200, "200", 200}, {-7, "Close (-7)", -7}};
  for (const Case& c : cases) {
    NotebookRecord r = stored();
    r.speed_limit = c.stored;
    Editor e;
    e.dlg.SetRec(r);
    EXPECT_EQ(e.ui.cb_speed->currentText(), c.shown) << c.stored;
    e.ui.edt_desc->setText("changed");
    EXPECT_EQ(e.dlg.record().speed_limit, c.after_edit) << c.stored;
  }

  const NotebookRecord kept = stored();
  Editor e;
  e.dlg.SetRec(kept);
  // Text typed into the box counts as a number even if it is not picked from the list. Text that
  // is no number turns Save off, and the next valid number turns it on again.
  e.ui.cb_speed->setEditText("35");
  EXPECT_EQ(e.dlg.record().speed_limit, 35);
  EXPECT_TRUE(e.save());
  e.ui.cb_speed->setEditText("fast");
  EXPECT_FALSE(e.save());
  e.ui.cb_speed->setEditText("60");
  EXPECT_TRUE(e.save());
  EXPECT_EQ(e.dlg.record().speed_limit, 60);
  EXPECT_EQ(e.ui.cb_speed->count(), 22);  // typing adds no entry
}

TEST(NoteRecDlg, ThreadAndPositionFields)
{
  NotebookRecord r = stored();
  r.thread = 5;
  Editor e;
  e.dlg.SetRec(r);
  // A thread the list does not offer shows as it is and is written back as it came.
  EXPECT_EQ(e.ui.cb_thread->currentText(), "5");
  e.ui.edt_desc->setText("x");
  EXPECT_EQ(e.dlg.record().thread, 5);
  // Looks the entry up by its stored value, so the test does not depend on the order of the
  // entries. Once the user picks a thread, the odd value 5 is gone from the record.
  e.ui.cb_thread->setCurrentIndex(e.ui.cb_thread->findData(0));
  EXPECT_EQ(e.dlg.record().thread, 0);

  struct Case
  {
    QString km, m, mm;
    int out_km, out_mm;
  };
  // The record gets metres times 1000 plus millimetres: 3000 and 999 give 3000999, 1 and 2 give
  // 1002. Empty fields count as 0, a negative km is taken, and metres above 999 are not carried
  // into km.
  const Case cases[] = {
      {"-12", "", "", -12, 0}, {"0", "3000", "999", 0, 3000999}, {"4000", "1", "2", 4000, 1002}};
  for (const Case& c : cases) {
    e.ui.edt_km->setText(c.km);
    e.ui.edt_m->setText(c.m);
    e.ui.edt_mm->setText(c.mm);
    EXPECT_EQ(e.dlg.record().km, c.out_km);
    EXPECT_EQ(e.dlg.record().mm, c.out_mm);
  }
}

TEST(NoteRecDlg, TypingAnActionSwitchesTheRecordType)
{
  NotebookRecord r = stored();
  // Both fields start out empty and off, so that clearing the action later leads back to exactly
  // this record.
  r.included = false;
  r.action = "";
  Editor e;
  e.dlg.SetRec(r);
  EXPECT_FALSE(e.save());
  // A single letter is enough to make the record an included one. The text is set and not typed
  // key by key, so the switch has to follow the text itself.
  e.ui.cb_action->setEditText(QStringLiteral("З"));
  EXPECT_TRUE(e.dlg.record().included);
  EXPECT_EQ(e.dlg.record().action, "З");
  EXPECT_TRUE(e.save());
  e.ui.cb_action->setEditText(QString());
  EXPECT_FALSE(e.dlg.record().included);
  EXPECT_FALSE(e.save());  // back to the stored record
}

TEST(NoteRecDlg, NamesOfAnotherRailAreKept)
{
  Editor fresh;
  // C is not among the names offered by default. Since the new record names it, it joins the list,
  // which is why the items are A, B, C here but just A, B for a record without it.
  fresh.dlg.NewRec(1, 0, {}, {"C", "A"});
  EXPECT_EQ(fresh.dlg.record().channel, (std::set<std::string>{"A", "C"}));
  EXPECT_EQ(fresh.ui.w_channels->items(), QStringList({"A", "B", "C"}));

  NotebookRecord r = stored();
  // "X&Y" is in no channel of the list at all. It must still be kept when another field is edited,
  // and loading it must not count as a change.
  r.channel = {"B", "X&Y"};
  Editor e;
  e.dlg.SetRec(r);
  EXPECT_FALSE(e.save());
  e.ui.edt_desc->setText("changed");
  EXPECT_EQ(e.dlg.record().channel, (std::set<std::string>{"B", "X&Y"}));
  // The title shows a '&' as typed, not as a mnemonic.
  e.ui.w_channels->resize(400, 30);
  EXPECT_EQ(e.ui.w_channels->text(), QStringLiteral("B, X&&Y"));
}

TEST(NoteRecDlg, DefectCodeInputsFollowTheThreadListWidth)
{
  const NotebookRecord kept = stored();
  Editor e;
  e.dlg.SetRec(kept);
  e.dlg.resize(600, 500);
  e.dlg.show();
  // Widths are settled by the layout once the dialog is shown, so the events have to run before
  // the widths are compared.
  QApplication::processEvents();
  EXPECT_EQ(e.ui.cb_defect_code->maximumWidth(), e.ui.cb_thread->width());
  EXPECT_EQ(e.ui.cb_exam->maximumWidth(), e.ui.cb_thread->width());
  EXPECT_EQ(e.ui.cb_exam->minimumWidth(), 10);
}

}  // namespace

namespace {
TEST(NoteRecDlg, EmptyCodesStayEmptyWhenShown)
{
  // With no code stored, the boxes must stay blank and not settle on an entry of their list.
  // Showing the dialog is part of the check, and so is editing another field, which must not bring
  // a code into the record.
  NotebookRecord r = stored();
  r.defect_code = "";
  r.exam = "";
  Editor e;
  e.dlg.SetRec(r);
  e.dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(e.ui.cb_defect_code->currentText(), "");
  EXPECT_EQ(e.ui.cb_exam->currentText(), "");
  e.ui.edt_desc->setText("changed");
  EXPECT_EQ(e.dlg.record().defect_code, "");
}
}  // namespace

namespace {

// A clock for the channel pop-up that is always well past its half-second guard, so that a key
// that wrongly reaches the channel button would open the list.
void let_the_list_open(notebook::ChannelSelectWidget* list)
{
  // The time is held by a shared pointer because the lambda stays in the widget after this
  // function has returned.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>(
      std::chrono::steady_clock::time_point() + std::chrono::hours(1));
  // Each reading moves the clock on by one second and returns the new time, so two readings in a
  // row are already further apart than the half-second guard.
  list->SetClock([now] { return *now += std::chrono::seconds(1); });
}

TEST(NoteRecDlg, SaveIsTheOneDefaultButton)
{
  Editor e;
  const NotebookRecord r = stored();
  e.dlg.SetRec(r);
  e.dlg.show();
  QApplication::processEvents();
  // The search goes down into nested widgets too. Qt makes a QPushButton inside a dialog
  // auto-default unless told otherwise, so a button added later fails here until it is switched
  // off; otherwise Enter could press it in place of Save.
  for (QPushButton* button : e.dlg.findChildren<QPushButton*>()) {
    SCOPED_TRACE(button->objectName().toStdString());
    const bool save = button == e.ui.btn_save;
    EXPECT_EQ(button->isDefault(), save);
    EXPECT_EQ(button->autoDefault(), save);
  }
}

TEST(NoteRecDlg, EnterSavesWhenSaveIsEnabledAndDoesNothingElse)
{
  const char* fields[] = {"edt_desc", "edt_km", "edt_m", "edt_mm"};
  for (const char* field : fields) {
    for (const bool changed : {false, true}) {
      SCOPED_TRACE(testing::Message() << field << (changed ? " after a change" : " unchanged"));
      const NotebookRecord r = stored();
      Editor e;
      e.dlg.SetRec(r);
      let_the_list_open(e.ui.w_channels);
      int saves = 0;
      // This saver answers inside the call, so the dialog has to cope with being accepted while
      // its own save is still on the stack.
      e.dlg.SetSaver([&](const NotebookRecord&, const std::function<void(bool)>& done) {
        ++saves;
        done(true);
      });
      e.dlg.show();
      QApplication::processEvents();
      // The change is made in the placement, not in the field that has the focus, so Enter has to
      // work from a field that was itself left alone.
      if (changed)
        e.ui.edt_placment->setPlainText("moved");
      auto* edit = e.dlg.findChild<QLineEdit*>(field);
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_Return);
      // The Enter key of the number pad is a key code of its own. After a change, the first key
      // has already saved and closed the editor, and the second must not save again: saves stays
      // at 1. Without a change, both keys leave the editor open.
      QTest::keyClick(edit, Qt::Key_Enter);
      EXPECT_FALSE(e.ui.w_channels->list()->isVisible()) << "the channel list opened";
      if (changed) {
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(e.dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(e.dlg.isVisible());
      } else {
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(e.dlg.isVisible());
      }
    }
  }
}

// The save's answer comes later: meanwhile the editor takes no edit, no second save and no
// Cancel; a failure leaves it open with what the user typed, and a later success closes it.
TEST(NoteRecDlg, AFailedSaveKeepsTheEditorOpenWithItsText)
{
  const NotebookRecord r = stored();
  Editor e;
  e.dlg.SetRec(r);
  std::vector<NotebookRecord> tried;
  std::function<void(bool)> answer;
  // The callback is kept and not called, which stands for a save whose answer is still on its way.
  // The records are copied, so that the two attempts can be compared at the end.
  e.dlg.SetSaver([&](const NotebookRecord& record, std::function<void(bool)> done) {
    tried.push_back(record);
    answer = std::move(done);
  });
  e.dlg.show();
  QApplication::processEvents();
  e.ui.edt_desc->setText("typed before the outage");
  e.ui.btn_save->click();
  ASSERT_EQ(tried.size(), 1u);
  ASSERT_TRUE(answer);

  // Waiting for the answer.
  EXPECT_TRUE(e.dlg.saving());
  EXPECT_FALSE(e.ui.btn_save->isEnabled());
  EXPECT_FALSE(e.ui.edt_desc->isEnabled());
  EXPECT_FALSE(e.ui.btn_cancel->isEnabled());
  // Escape and a direct accept() are ways round the disabled buttons. Neither may close the editor
  // or start a second save while the answer is pending.
  QTest::keyClick(&e.dlg, Qt::Key_Escape);
  e.dlg.accept();
  EXPECT_TRUE(e.dlg.isVisible());
  EXPECT_EQ(tried.size(), 1u);
  EXPECT_TRUE(e.ui.lbl_status->isVisible());

  // Takes the callback out before calling it, so an answer is used once and the variable is empty
  // when the next save fills it.
  std::exchange(answer, nullptr)(false);
  EXPECT_FALSE(e.dlg.saving());
  EXPECT_TRUE(e.dlg.isVisible());
  EXPECT_NE(e.dlg.result(), QDialog::Accepted);
  EXPECT_EQ(e.ui.edt_desc->text(), "typed before the outage");
  EXPECT_TRUE(e.ui.edt_desc->isEnabled());
  EXPECT_TRUE(e.ui.btn_save->isEnabled());

  e.ui.btn_save->click();
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[1].description, "typed before the outage");
  // The failed attempt must not have altered the record: the second try sends the same values as
  // the first.
  EXPECT_TRUE(data::SameRecord(tried[0], tried[1]));
  std::exchange(answer, nullptr)(true);
  EXPECT_EQ(e.dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(e.dlg.isVisible());
}

// Whatever the status line says, the editor at its least height keeps Save and Cancel whole and
// inside it, and the line shows all its lines: "Saving the record..." at the first save, and a
// long reason that wraps. A line of status has its room from the start: the first save moves
// nothing and waits for no window manager to grow the window.
TEST(NoteRecDlg, TheStatusLineLeavesTheButtonsTheirRoom)
{
  const NotebookRecord r = stored();
  Editor e;
  e.dlg.SetRec(r);
  std::function<void(bool)> answer;
  e.dlg.SetSaver(
      [&](const NotebookRecord&, std::function<void(bool)> done) { answer = std::move(done); });
  e.dlg.show();
  QApplication::processEvents();
  // The least height the layout asks for is the tightest case: a row that reserved too little room
  // would show up here as a squeezed or cut button.
  e.dlg.resize(e.dlg.width(), e.dlg.minimumSizeHint().height());
  QApplication::processEvents();
  ASSERT_FALSE(e.ui.lbl_status->isVisible());

  // A failed ASSERT inside this lambda leaves the lambda and not the test, so the steps after the
  // call still run.
  const auto expect_room = [&](const char* when) {
    SCOPED_TRACE(when);
    QApplication::processEvents();
    ASSERT_TRUE(e.ui.lbl_status->isVisible());
    for (QPushButton* button : {e.ui.btn_save, e.ui.btn_cancel}) {
      SCOPED_TRACE(button->objectName().toStdString());
      // geometry() is relative to the parent widget, so comparing it with the dialog's own
      // rectangle is right as long as the buttons sit directly in the dialog. The same goes for
      // the status line below.
      EXPECT_TRUE(e.dlg.rect().contains(button->geometry())) << "the button is cut by the edge";
      EXPECT_GE(button->height(), button->sizeHint().height()) << "the button is squeezed";
      EXPECT_LE(e.ui.lbl_status->geometry().bottom(), button->y()) << "the line is over it";
    }
    QLabel& status = *e.ui.lbl_status;
    // heightForWidth is the height the wrapped text needs at the label's present width; a label
    // lower than that would lose its last lines.
    EXPECT_GE(status.height(), status.heightForWidth(status.width()))
        << "the status line is cut: " << status.text().toStdString();
  };
  e.ui.edt_desc->setText("typed");
  // Taken after the edit and before the click, so that whatever differs afterwards comes from the
  // status line appearing.
  const QSize size = e.dlg.size();
  const QRect save = e.ui.btn_save->geometry();
  e.ui.btn_save->click();
  ASSERT_TRUE(answer);
  expect_room("saving");
  EXPECT_EQ(e.dlg.size(), size) << "the window had to grow for the line";
  EXPECT_EQ(e.ui.btn_save->geometry(), save);
  // The failure ends the saving state, and the fields take input again. The long text then goes
  // into the speed box, because the status line quotes what is typed there and has to wrap.
  std::exchange(answer, nullptr)(false);
  e.ui.cb_speed->setEditText(QStringLiteral("a speed limit the user typed that is no whole number "
                                            "and that takes the status line more than one line"));
  expect_room("a reason that wraps");
}

TEST(NoteRecDlg, ASpeedThatIsNoWholeNumberSaysWhySaveIsOff)
{
  Editor e;
  const NotebookRecord r = stored();
  e.dlg.SetRec(r);
  // The dialog is not shown in this test, so isVisible() would be false for the label in either
  // case. isHidden() reports whether the label itself has been hidden.
  EXPECT_TRUE(e.ui.lbl_status->isHidden());
  EXPECT_EQ(e.ui.lbl_status->textFormat(), Qt::PlainText);
  // The last number is whole but beyond the range of a 32-bit int, which ends at 2147483647, and
  // it is refused with the same words. The one with tags checks that the typed text is quoted and
  // not taken as markup.
  for (const char* typed : {"fast", "12.5", "<b>9</b>", "99999999999"}) {
    SCOPED_TRACE(typed);
    e.ui.cb_speed->setEditText(QString::fromUtf8(typed));
    EXPECT_FALSE(e.save());
    EXPECT_FALSE(e.ui.lbl_status->isHidden());
    const QString why = QStringLiteral("Speed Limit: \"%1\" is not a whole number, so the record "
                                       "cannot be saved.")
                            .arg(QString::fromUtf8(typed));
    EXPECT_EQ(e.ui.lbl_status->text(), why);
    // The tool tip reads the same, whatever the typed text holds.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(e.ui.cb_speed->toolTip()).toPlainText(), why);
    EXPECT_TRUE(e.ui.cb_speed->styleSheet().contains("border")) << "no red frame";
  }
  // A valid number has to clear all the signs of the refusal together: the message, the tool tip
  // and the frame.
  e.ui.cb_speed->setEditText("60");
  EXPECT_TRUE(e.save());
  EXPECT_TRUE(e.ui.lbl_status->isHidden());
  EXPECT_TRUE(e.ui.cb_speed->toolTip().isEmpty());
  EXPECT_TRUE(e.ui.cb_speed->styleSheet().isEmpty());
}

TEST(NoteRecDlg, FieldsNotTouchedAreWrittenBackAsTheyCame)
{
  // Too long for the widget to hold whole, so reading the field back would lose the end of the
  // text.
  const std::string long_text(100'010, 'x');
  const Parameters& p = parameters();
  // A name in place of a code, in lower case: looked up without regard to case it would match the
  // first entry, and the record would get that entry's code in place of its own text.
  const std::string first_name = p.defect_codes.front().name.toLower().toStdString();
  struct Case
  {
    const char* what;
    std::function<void(NotebookRecord&)> make;
    const char* locked;  // the field shown read-only, "" for none
  };
  // A field is locked when its widget cannot give back the stored bytes. Line breaks show the
  // difference: CRLF throughout can be restored from the plain breaks of the text box, while a
  // lone CR or a mixture cannot, as the box does not remember which break was which.
  const Case cases[] = {
      {"a description longer than a line edit holds",
       [&](NotebookRecord& r) { r.description = long_text; }, "edt_desc"},
      {"a description that is not UTF-8", [](NotebookRecord& r) { r.description = "a\xff\xfe"; },
       "edt_desc"},
      {"an action longer than a line edit holds", [&](NotebookRecord& r) { r.action = long_text; },
       "cb_action"},
      {"a placement with a lone CR", [](NotebookRecord& r) { r.placement = "a\rb"; },
       "edt_placment"},
      {"a placement with mixed line ends", [](NotebookRecord& r) { r.placement = "a\r\nb\nc"; },
       "edt_placment"},
      {"a placement with CRLF throughout", [](NotebookRecord& r) { r.placement = "a\r\nb\r\n"; },
       ""},
      {"a defect code the list would read as another",
       [&](NotebookRecord& r) { r.defect_code = first_name; }, "cb_defect_code"},
      {"an exam code the list would read as another",
       [&](NotebookRecord& r) { r.exam = first_name; }, "cb_exam"},
      {"a channel name that is not UTF-8",
       [](NotebookRecord& r) {
         // The bad byte shows as a replacement character, but no other name here looks like that,
         // so the shown name still leads back to its bytes and the list stays usable.
         r.channel = {"A", "\xff"};
       },
       ""},
      {"two channel names that show alike",
       [](NotebookRecord& r) {
         // Both bytes show as the same replacement character. A tick on one could not be told from
         // a tick on the other, so the whole list is locked.
         r.channel = {"\xfe", "\xff"};
       },
       "w_channels"},
      {"a thread off the list", [](NotebookRecord& r) { r.thread = 5; }, ""},
      {"the name of a type that skips its name", [](NotebookRecord& r) { r.ntb_type = "Отчет"; },
       ""},
      {"a type nobody configured", [](NotebookRecord& r) { r.ntb_type = "<i>own</i>"; }, ""},
      {"a speed off the list", [](NotebookRecord& r) { r.speed_limit = 37; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotebookRecord r = stored();
    c.make(r);
    Editor e;
    e.dlg.SetRec(r);
    EXPECT_FALSE(e.save()) << "nothing was edited";
    for (const char* name :
         {"edt_desc", "cb_action", "edt_placment", "cb_defect_code", "cb_exam", "w_channels"}) {
      QWidget* field = e.dlg.findChild<QWidget*>(name);
      ASSERT_NE(field, nullptr);
      const bool locked = std::string(name) == c.locked;
      // There are two ways to be locked: the combo boxes and the channel list are disabled, while
      // the text fields may be read-only instead and then still let their text be selected. Either
      // counts.
      bool read_only = !field->isEnabled();
      if (auto* line = qobject_cast<QLineEdit*>(field))
        read_only = read_only || line->isReadOnly();
      if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        read_only = read_only || text->isReadOnly();
      // Checked for all six fields, so a case also fails when a field that could be edited is
      // locked along with the right one.
      EXPECT_EQ(read_only, locked) << name;
      EXPECT_EQ(field->toolTip().isEmpty(), !locked) << name;
    }
    // The first character of an empty C string is its terminator, so !*c.locked is true when no
    // field is locked. The status line is then hidden; otherwise it has to be showing.
    EXPECT_EQ(e.ui.lbl_status->isHidden(), !*c.locked);

    // Only the speed limit is edited: every other field goes back byte for byte.
    e.ui.cb_speed->setCurrentIndex(e.ui.cb_speed->findData(60));
    EXPECT_TRUE(e.save());
    NotebookRecord expected = r;
    expected.speed_limit = 60;
    // The comparison covers the record as a whole. On failure the description is reported by its
    // size, as one of the cases is over 100000 bytes long.
    EXPECT_TRUE(data::SameRecord(e.dlg.record(), expected))
        << "description " << e.dlg.record().description.size() << " bytes, placement '"
        << e.dlg.record().placement << "', thread " << e.dlg.record().thread << ", type '"
        << e.dlg.record().ntb_type << "'";
  }
}

TEST(NoteRecDlg, AnEditedPlacementKeepsItsCrlfLineEnds)
{
  NotebookRecord r = stored();
  r.placement = "a\r\nb";
  Editor e;
  e.dlg.SetRec(r);
  EXPECT_EQ(e.ui.edt_placment->toPlainText(), "a\nb");
  // The text box deals in plain "\n". The stored text used CRLF throughout, so that style is put
  // back for the entire text, including the break before "c" that the user has just added.
  e.ui.edt_placment->setPlainText("a\nb\nc");
  EXPECT_EQ(e.dlg.record().placement, "a\r\nb\r\nc");
  EXPECT_TRUE(e.save());
}

}  // namespace

namespace {

TEST(NoteRecDlg, TextsFromTheServerAndTheUserShowAsTyped)
{
  // An image the editor would show if any of its widgets took a text for HTML.
  const QString image = QDir::temp().filePath("note_rec_green.png");
  QImage green(40, 40, QImage::Format_RGB32);
  green.fill(Qt::green);
  // Without the file on disk no widget could draw it, and the pixel count below would be zero
  // without proving anything.
  ASSERT_TRUE(green.save(image));
  const std::string html =
      "<img src=\"" + QUrl::fromLocalFile(image).toString().toStdString() + "\">";
  // The same image tag goes into each text field set here, so one picture of the dialog checks the
  // type button, the channel list, the text fields and the code box together.
  NotebookRecord r = stored();
  r.ntb_type = html;  // a type the tables lack: a button of its own
  r.channel = {html};
  r.description = html;
  r.action = html;
  r.placement = html;
  r.defect_code = html;
  Editor e;
  e.dlg.SetRec(r);
  e.ui.cb_speed->setEditText(QString::fromStdString(html));  // the status line quotes it
  e.dlg.resize(700, 600);
  e.dlg.show();
  QApplication::processEvents();
  ASSERT_FALSE(e.ui.lbl_status->isHidden());
  // grab() draws the dialog with its child widgets into a picture. A widget that took its text for
  // HTML would load the image and leave pixels of pure green; text shown as typed leaves none.
  const QImage shot = e.dlg.grab().toImage();
  int green_pixels = 0;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 0; y < shot.height(); ++y)
      green_pixels += shot.pixelColor(x, y) == QColor(Qt::green);
  EXPECT_EQ(green_pixels, 0);
  QFile::remove(image);
}

}  // namespace
