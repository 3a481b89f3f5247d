// The notebook window driven through the controller, against the bundled data server: records
// added, edited and removed from the data view's requests, the table and both mark sets that
// follow, failed server calls, reports and a broken "notebook.xml" at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "areas/calc.h"
#include "controller_fixture.h"
#include "data/data.h"
#include "data/notebook.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_notebook.h"
#include "notebook/channel_select_widget.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_dlg.h"
#include "support/answer_later.h"
#include "support/note_editor_save.h"
#include "support/altering_proxy.h"
#include "support/files.h"
#include "support/patience.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "notebook/notebook_model.h"
#include "notebook/notebook_parameters.h"
#include "widgets/data_position_widget.h"

namespace {

using notebook::NotebookDlg;
using quorvex_data_lib::NotebookRecord;

class NotebookThroughController : public ControllerTest
{
protected:
  void SetUp() override
  {
    ControllerTest::SetUp();
    // The editor is answered later, as a user does, once the call that showed it has returned.
    answers.open = test_support::AnswerLater([this](QDialog* dialog) {
      ++editors;
      const QPointer<notebook::NoteRecDlg> editor = qobject_cast<notebook::NoteRecDlg*>(dialog);
      EXPECT_NE(editor, nullptr);
      if (!editor || !answer)
        return int(QDialog::Rejected);
      // "Accepted" is the user pressing Save, which saves while the editor is open; the editor
      // closes only when the save succeeded.
      if (answer(*editor) == QDialog::Accepted && editor && editor->result() != QDialog::Accepted)
        test_support::SaveAndWait(*editor);
      return editor ? editor->result() : int(QDialog::Accepted);
    });
    run_menu = [this](QMenu* menu, const QPoint&) -> QAction* {
      menu_texts.clear();
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        menu_texts.push_back(action->text() + (action->isEnabled() ? "" : " (disabled)"));
        if (action->text() == pick)
          chosen = action;
      }
      return chosen;
    };
  }

  NotebookDlg* dlg() const { return main_window()->findChild<NotebookDlg*>(); }
  DrawDataWidget* view() const { return main_window()->ui->widget_data_draw; }
  DataPositionWidget* slider() const { return main_window()->ui->statusbar->position_slider; }
  Ui_MainWindow& ui() const { return *main_window()->ui; }

  void open(const std::string& name)
  {
    OpenAndWait(passport(name));
    ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    view()->resize(1000, 400);
    QApplication::processEvents();
  }
  // The records as the server holds them now.
  std::map<int, NotebookRecord> server_records(const std::string& name)
  {
    Data fresh(std::filesystem::path(passport(name).toStdString()), server().port(),
               server().host());
    return fresh.GetNotebook()->records();
  }
  // The first band of the view's layout that holds channels.
  size_t band_with_channels() const
  {
    const areas::Calc& calc = view()->GetAreas();
    for (size_t i = 0; i < calc.GetAreaCount(); ++i)
      if (!calc.GetKeys(i).empty())
        return i;
    ADD_FAILURE() << "no band with channels";
    return 0;
  }
  int visible_coord() const
  {
    const auto [left, right] = view()->GetCoords();
    return static_cast<int>((left + right) / 2);
  }
  bool view_marks(int id) const
  {
    for (const auto& mark : view()->notebook().marks())
      if (mark.id == id)
        return true;
    return false;
  }
  bool slider_marks(int coord) const
  {
    for (const auto& mark : slider()->marks())
      if (mark.coord == coord)
        return true;
    return false;
  }

  // A key pressed as the user presses it: to Qt's focus widget, or to the active window when no
  // widget has the focus; lost when no window is active.
  static void press_at_focus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QWidget* target = QApplication::focusWidget();
    if (!target)
      target = QApplication::activeWindow();
    if (target)
      QTest::keyClick(target, key, modifiers);
  }

  // Lets the path coordinate of a new record come (it is not waited for), and the editor open
  // (for a new record or a stored one) be answered and close.
  void settle_editor() const
  {
    ASSERT_TRUE(test_support::WaitUntil([this] { return !dlg()->adding() && !dlg()->editor(); }));
  }

  // A removal's answer taken: the table and the marks follow it then.
  void settle_change()
  {
    const data::Notebook* store = view()->recording()->GetNotebook();
    ASSERT_TRUE(test_support::WaitUntil([store] { return !store->changing(); }));
  }

  std::function<int(notebook::NoteRecDlg&)> answer;
  int editors = 0;
  QString pick;
  QStringList menu_texts;
};

// What the box of a save adds when the server may have kept the record all the same.
const QString kMaybeKept = QStringLiteral(
    "\n\nThe server may have kept the record: the notebook is read again from the server before "
    "the record is saved again, so that it is not stored twice.");

TEST_F(NotebookThroughController, TheWindowIsBuiltHiddenAndFollowsTheRecording)
{
  ASSERT_NE(dlg(), nullptr);
  EXPECT_FALSE(dlg()->isVisible());
  EXPECT_EQ(dlg()->parentWidget(), main_window());
  EXPECT_TRUE(ui().actionShowNotebook->isEnabled());
  ui().actionShowNotebook->trigger();
  EXPECT_TRUE(dlg()->isVisible());
  EXPECT_EQ(dlg()->windowTitle(), "Notebook");
  ui().actionShowNotebook->trigger();
  EXPECT_FALSE(dlg()->isVisible());

  open("standard.xml");
  const size_t stored = server_records("standard.xml").size();
  EXPECT_EQ(static_cast<size_t>(dlg()->model().rowCount()), stored);
  app->ClosePsp();
  EXPECT_EQ(dlg()->model().rowCount(), 0);
}

TEST_F(NotebookThroughController, AddEditCancelAndRemoveReachTheServerTableAndMarks)
{
  open("standard.xml");
  const auto before = server_records("standard.xml");
  const size_t band = band_with_channels();
  const data::ChannelKeys keys = view()->GetAreas().GetKeys(band);
  const int coord = visible_coord();
  QSignalSpy updated(dlg(), &NotebookDlg::notebook_updated);

  answer = [&](notebook::NoteRecDlg& editor) {
    EXPECT_TRUE(editor.ui().btn_save->isEnabled());
    EXPECT_EQ(editor.record().mark_coord, coord);
    // The thread follows the rail of the band.
    EXPECT_EQ(editor.record().thread, keys.begin()->rail == 1 ? -1 : 1);
    EXPECT_FALSE(editor.record().channel.empty());
    editor.ui().edt_desc->setText("added here");
    return int(QDialog::Accepted);
  };
  emit view()->on_add_note_rec(band, coord);
  settle_editor();
  ASSERT_EQ(editors, 1);
  ASSERT_EQ(updated.count(), 1);
  const int id = updated.last().at(0).toInt();
  auto after = server_records("standard.xml");
  ASSERT_EQ(after.size(), before.size() + 1);
  ASSERT_TRUE(after.count(id));
  EXPECT_EQ(after[id].description, "added here");
  EXPECT_EQ(after[id].mark_coord, coord);
  EXPECT_TRUE(after[id].lat.has_value());  // the server's GPS point
  EXPECT_EQ(static_cast<size_t>(dlg()->model().rowCount()), after.size());
  EXPECT_TRUE(view_marks(id));
  EXPECT_TRUE(slider_marks(coord));

  // Edit from a double-click on the mark: a change is saved, a cancel sends nothing.
  server().control().ResetCounters();
  answer = [](notebook::NoteRecDlg& editor) {
    editor.ui().edt_desc->setText("edited");
    return int(QDialog::Accepted);
  };
  emit view()->on_edit_note_rec(id);
  settle_editor();
  EXPECT_EQ(server().control().Calls("UpdateNotebookRecords"), 1);
  EXPECT_EQ(server_records("standard.xml")[id].description, "edited");
  answer = [](notebook::NoteRecDlg& editor) {
    editor.ui().edt_desc->setText("never");
    return int(QDialog::Rejected);
  };
  emit view()->on_edit_note_rec(id);
  settle_editor();
  EXPECT_EQ(server().control().Calls("UpdateNotebookRecords"), 1);
  EXPECT_EQ(updated.count(), 2);
  emit view()->on_edit_note_rec(987654);  // unknown id: no editor
  settle_editor();
  EXPECT_EQ(editors, 3);

  // A sorted table returns to id order after a save, without a sort indicator.
  dlg()->records_view()->sortByColumn(notebook::NotebookModel::kDescription, Qt::DescendingOrder);
  answer = [](notebook::NoteRecDlg& editor) {
    editor.ui().edt_desc->setText("again");
    return int(QDialog::Accepted);
  };
  emit view()->on_edit_note_rec(id);
  settle_editor();
  EXPECT_EQ(dlg()->records_view()->horizontalHeader()->sortIndicatorSection(), -1);
  for (int row = 1; row < dlg()->model().rowCount(); ++row)
    EXPECT_LT(dlg()->model().GetData(row - 1)->id, dlg()->model().GetData(row)->id);

  emit view()->on_remove_note_rec(id);
  settle_change();
  EXPECT_EQ(updated.count(), 4);
  EXPECT_EQ(updated.last().at(0).toInt(), id);
  EXPECT_EQ(server_records("standard.xml").size(), before.size());
  EXPECT_EQ(static_cast<size_t>(dlg()->model().rowCount()), before.size());
  EXPECT_FALSE(view_marks(id));
  EXPECT_FALSE(slider_marks(coord));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NotebookThroughController, ATableClickJumpsTheViewToTheMark)
{
  open("standard.xml");
  answer = [](notebook::NoteRecDlg&) { return int(QDialog::Accepted); };
  emit view()->on_add_note_rec(band_with_channels(), 1234567);
  settle_editor();
  int row = 0;
  while (row < dlg()->model().rowCount() && dlg()->model().GetData(row)->mark_coord != 1234567)
    ++row;
  ASSERT_LT(row, dlg()->model().rowCount()) << "no record at the mark";
  dlg()->onTableClicked(dlg()->model().index(row, 3));
  const auto [left, right] = view()->GetCoords();
  EXPECT_NEAR((left + right) / 2, 1234567, 2);
}

TEST_F(NotebookThroughController, FailedServerCallsShowOneBoxAndLoseNothing)
{
  open("standard.xml");
  const size_t band = band_with_channels();
  const int coord = visible_coord();
  answer = [](notebook::NoteRecDlg& editor) {
    editor.ui().edt_desc->setText("x");
    return int(QDialog::Accepted);
  };

  // No GPS: saved without a position rather than at 0,0.
  server().control().FailNext("GetGpsData", 1, grpc::StatusCode::UNAVAILABLE, "gps down");
  QSignalSpy updated(dlg(), &NotebookDlg::notebook_updated);
  testing::internal::CaptureStderr();
  emit view()->on_add_note_rec(band, coord);
  settle_editor();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(updated.count(), 1);
  const int id = updated.last().at(0).toInt();
  EXPECT_FALSE(server_records("standard.xml")[id].lat.has_value());
  EXPECT_FALSE(server_records("standard.xml")[id].lon.has_value());

  // A failed save: one box; the table keeps its order.
  const int rows = dlg()->model().rowCount();
  answer = [](notebook::NoteRecDlg& editor) {
    editor.ui().edt_desc->setText("y");
    return int(QDialog::Accepted);
  };
  server().control().FailNext("UpdateNotebookRecords", 1, grpc::StatusCode::INTERNAL, "disk full");
  testing::internal::CaptureStderr();
  emit view()->on_edit_note_rec(id);
  settle_editor();
  const std::string save_err = testing::internal::GetCapturedStderr();
  EXPECT_NE(save_err.find("Notebook::SaveRecord: "), std::string::npos) << save_err;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, "Can not save record\n\nFailed to save Notebook\n13: disk full");
  EXPECT_EQ(updated.count(), 1);
  EXPECT_EQ(server_records("standard.xml")[id].description, "x");  // unchanged, sent once

  // A failed removal: one box, one line; the record stays, the table is rebuilt.
  server().control().FailNext("RemoveNotebookRecords", 1, grpc::StatusCode::UNAVAILABLE, "gone");
  testing::internal::CaptureStderr();
  emit view()->on_remove_note_rec(id);
  settle_change();
  const std::string remove_err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(remove_err.rfind("NotebookDlg::RemoveNoteRec: ", 0), 0u) << remove_err;
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].title, "Error");
  EXPECT_TRUE(server_records("standard.xml").count(id));
  EXPECT_EQ(dlg()->model().rowCount(), rows);

  // A failed path request: one box, no editor. (Another place: the path coordinate of `coord`
  // is known already.)
  const int editors_before = editors;
  server().control().FailNext("GetPathCoord", 1, grpc::StatusCode::UNAVAILABLE, "path down");
  testing::internal::CaptureStderr();
  emit view()->on_add_note_rec(band, coord + 1000);
  settle_editor();
  const std::string path_err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(path_err.rfind("NotebookDlg::AddNoteRec: ", 0), 0u) << path_err;
  EXPECT_EQ(boxes.size(), 3u);
  EXPECT_EQ(editors, editors_before);

  // No path coordinate there: nothing opens, nothing is said.
  emit view()->on_add_note_rec(band, -50000000);
  settle_editor();
  EXPECT_EQ(editors, editors_before);
  EXPECT_EQ(boxes.size(), 3u);
  // A band index past the layout and a band without channels do nothing.
  emit view()->on_add_note_rec(100000, coord);
  settle_editor();
  EXPECT_EQ(editors, editors_before);
}

TEST_F(NotebookThroughController, AFailedSaveKeepsTheEditorOpenAndTheRetrySaves)
{
  open("standard.xml");
  const auto before = server_records("standard.xml");
  QSignalSpy updated(dlg(), &NotebookDlg::notebook_updated);
  std::vector<QString> after_failure;
  answer = [&](notebook::NoteRecDlg& editor) {
    const QPointer<notebook::NoteRecDlg> open = &editor;  // gone once saved
    editor.ui().edt_desc->setText("typed while the server was down");
    server().control().FailNext("UpdateNotebookRecords", 1, grpc::StatusCode::UNAVAILABLE,
                                "server down");
    testing::internal::CaptureStderr();
    test_support::SaveAndWait(editor);
    testing::internal::GetCapturedStderr();
    // Still open, with the text, after the box.
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.size(), 1u);
    after_failure.push_back(editor.ui().edt_desc->text());
    test_support::SaveAndWait(editor);  // the server is back
    return open ? open->result() : int(QDialog::Accepted);
  };
  emit view()->on_add_note_rec(band_with_channels(), visible_coord());
  settle_editor();
  EXPECT_EQ(editors, 1);
  EXPECT_EQ(after_failure, std::vector<QString>({"typed while the server was down"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Can not save record\n\nFailed to save Notebook\n14: server down" + kMaybeKept);
  ASSERT_EQ(updated.count(), 1);
  const auto after = server_records("standard.xml");
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.at(updated.last().at(0).toInt()).description, "typed while the server was down");
}

class NotebookThroughProxy : public NotebookThroughController
{
protected:
  void SetUp() override
  {
    NotebookThroughController::SetUp();
    GeneralProperties& general = Application::settings_user().generalProperties();
    general.proxyHost = QString::fromStdString(proxy.host());
    general.proxyPort = proxy.port();
  }

  test_support::AlteringProxy proxy{server().host(), server().port()};
};

// A server that answers a save with a negative id has stored nothing under any id this program
// knows: the save is refused with the call and the id, nothing is kept, and the retry from the
// editor that stays open stores the record once.
TEST_F(NotebookThroughProxy, ASaveAnsweredWithANegativeIdIsRefusedAndTheRetryStoresOnce)
{
  open("standard.xml");
  const auto before = server_records("standard.xml");
  const auto& stored = view()->recording()->GetNotebook()->records();
  QSignalSpy updated(dlg(), &NotebookDlg::notebook_updated);
  for (const int id : {-1, -7}) {
    SCOPED_TRACE(id);
    boxes.clear();
    const size_t stored_before = stored.size();
    size_t stored_after_refusal = 0;
    answer = [&](notebook::NoteRecDlg& editor) {
      const QPointer<notebook::NoteRecDlg> open = &editor;  // gone once saved
      editor.ui().edt_desc->setText("answered " + QString::number(id));
      proxy.SetAnswer("UpdateNotebookRecords", [id](google::protobuf::Message& reply) {
        auto& records = static_cast<quorvex_data_server::NotebookResponse&>(reply);
        records.add_records()->set_id(id);
      });
      testing::internal::CaptureStderr();
      test_support::SaveAndWait(editor);
      testing::internal::GetCapturedStderr();
      EXPECT_NE(editor.result(), QDialog::Accepted);
      stored_after_refusal = stored.size();
      proxy.SetAnswer("UpdateNotebookRecords", nullptr);
      test_support::SaveAndWait(editor);
      return open ? open->result() : int(QDialog::Accepted);
    };
    emit view()->on_add_note_rec(band_with_channels(), visible_coord());
    settle_editor();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(),
              "Can not save record\n\nFailed to save Notebook\nUpdateNotebookRecords answered "
              "the id " +
                  std::to_string(id) + ", which is no record's id" + kMaybeKept.toStdString());
    EXPECT_EQ(stored_after_refusal, stored_before);
    EXPECT_EQ(stored.count(id), 0u);
    EXPECT_EQ(stored.size(), stored_before + 1);
  }
  // Each retry stored one record on the server, and the store holds what the server holds.
  const auto after = server_records("standard.xml");
  EXPECT_EQ(after.size(), before.size() + 2);
  EXPECT_EQ(stored.size(), after.size());
  ASSERT_EQ(updated.count(), 2);
  for (const auto& signal : updated)
    EXPECT_TRUE(after.count(signal.at(0).toInt()));
}

// A server that stores a new record but answers its save with no record's id (-1, then -7),
// then answers: the retries from the editor that stays open read the notebook again and find the
// record the server kept, so the server holds it once, with what the user typed last.
TEST_F(NotebookThroughProxy, ASaveTheServerKeptButAnsweredWithABadIdIsNotStoredTwice)
{
  open("standard.xml");
  const auto& stored = view()->recording()->GetNotebook()->records();
  const auto answer_id = [this](std::optional<int> id) {
    if (!id) {
      proxy.SetAlter("UpdateNotebookRecords", nullptr);
      return;
    }
    proxy.SetAlter("UpdateNotebookRecords", [id](google::protobuf::Message& reply) {
      auto& records = static_cast<quorvex_data_server::NotebookResponse&>(reply);
      ASSERT_EQ(records.records_size(), 1);
      records.mutable_records(0)->set_id(*id);
    });
  };
  struct Case
  {
    const char* name;
    bool retyped;  // the user changes the text before each retry
  };
  for (const Case& c : {Case{"the same record", false}, Case{"retyped", true}}) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const auto before = server_records("standard.xml");
    const int reads_before = proxy.Calls("GetNotebook");
    QString last_text;
    int attempts = 0;
    answer = [&](notebook::NoteRecDlg& editor) {
      const QPointer<notebook::NoteRecDlg> open = &editor;  // gone once saved
      const std::optional<int> answers[] = {-1, -7, std::nullopt};
      for (const std::optional<int> id : answers) {
        last_text = QStringLiteral("%1, attempt %2").arg(QString::fromLatin1(c.name)).arg(attempts);
        if (c.retyped || attempts == 0)
          editor.ui().edt_desc->setText(last_text);
        answer_id(id);
        ++attempts;
        testing::internal::CaptureStderr();
        test_support::SaveAndWait(editor);
        testing::internal::GetCapturedStderr();
        if (!open || open->result() == QDialog::Accepted)
          break;
      }
      answer_id(std::nullopt);
      return open ? open->result() : int(QDialog::Accepted);
    };
    emit view()->on_add_note_rec(band_with_channels(), visible_coord());
    settle_editor();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes[0].text.endsWith(kMaybeKept)) << boxes[0].text.toStdString();
    EXPECT_GT(proxy.Calls("GetNotebook"), reads_before) << "the retry read the notebook again";
    const auto after = server_records("standard.xml");
    ASSERT_EQ(after.size(), before.size() + 1) << "the server holds the record once";
    const auto added = std::find_if(after.begin(), after.end(),
                                    [&](const auto& entry) { return !before.count(entry.first); });
    ASSERT_NE(added, after.end());
    EXPECT_EQ(added->second.description,
              (c.retyped ? last_text : QString::fromLatin1(c.name) + ", attempt 0").toStdString());
    EXPECT_EQ(stored.size(), after.size());
    EXPECT_TRUE(stored.count(added->first));
  }
}

TEST_F(NotebookThroughController, ABandOnTwoRailsGivesTheNamesAndThreadOfItsFirstRail)
{
  open("standard.xml");
  Data data(std::filesystem::path(passport("standard.xml").toStdString()), server().port(),
            server().host());
  ASSERT_EQ(data.left_rail_num(), 1);
  // "42+" on rail 1 beside "70+" on rail 2: the names differ, so a name of rail 2 would show.
  const data::ChannelKey left_42{1, 2}, right_70{2, 6}, right_42{2, 2};
  ASSERT_EQ(data.channels()->get(left_42)->name, "42+");
  ASSERT_EQ(data.channels()->get(right_70)->name, "70+");
  struct Case
  {
    data::ChannelKeys keys;
    std::set<std::string> names;
    int thread;
  };
  const Case cases[] = {
      {{left_42, right_70}, {"42+"}, -1},
      {{right_70, right_42}, {"42+", "70+"}, 1},
      {{right_70, data::ChannelKey{2, 99}}, {"70+"}, 1},  // a key the recording lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thread);
    std::set<std::string> ticked;
    int thread = 0;
    answer = [&](notebook::NoteRecDlg& editor) {
      ticked = editor.record().channel;
      thread = editor.record().thread;
      for (const QString& name : editor.ui().w_channels->checkedItems())
        EXPECT_TRUE(c.names.count(name.toStdString())) << name.toStdString();
      return int(QDialog::Rejected);
    };
    dlg()->AddNoteRec(c.keys, visible_coord());
    settle_editor();
    EXPECT_EQ(ticked, c.names);
    EXPECT_EQ(thread, c.thread);
  }
  EXPECT_EQ(editors, 3);
}

TEST_F(NotebookThroughController, ADoubleClickOnARowOpensTheEditorOnItsRecord)
{
  open("standard.xml");
  ui().actionShowNotebook->trigger();
  QTableView* table = dlg()->records_view();
  table->sortByColumn(notebook::NotebookModel::kCoordinate, Qt::DescendingOrder);
  QApplication::processEvents();
  ASSERT_GE(dlg()->model().rowCount(), 3);
  std::vector<int> opened;
  answer = [&](notebook::NoteRecDlg& editor) {
    opened.push_back(editor.record().id);
    EXPECT_FALSE(editor.ui().btn_save->isEnabled());
    return int(QDialog::Rejected);
  };
  const int row = 2;
  const int id = dlg()->model().GetData(row)->id;
  const QPoint at = table->visualRect(dlg()->model().index(row, 1)).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
  settle_editor();
  EXPECT_TRUE(opened.empty()) << "a single click opened the editor";
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
  settle_editor();
  EXPECT_EQ(opened, std::vector<int>({id}));
}

// When the editor closes, the window it was opened from is the active one again, so that its
// keys work at once: Alt+Right pages the data view after a record added from the view's context
// menu, and the table takes its keys after a record edited from a double-click on its row. The
// notebook is shown, the editor's owner; a window manager hands the keyboard back to the window
// the editor is transient for, which must be the one it was opened from. The editor is shown and
// made active as the window system would make it; active means Qt's active window, set
// in-process, never the X server's focus, which every test binary shares. The keys go where the
// user's go, to Qt's focus (press_at_focus), not to a window named by the test.
TEST_F(NotebookThroughController, TheWindowTheEditorWasOpenedFromIsActiveAgain)
{
  open("standard.xml");
  ui().actionShowNotebook->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg(), test_support::kPatienceMs));
  QWidget* opened_from = nullptr;
  answers.open = test_support::AnswerLater([this, &opened_from](QDialog* dialog) {
    ++editors;
    const QPointer<QDialog> editor = dialog;
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(editor->parent(), dlg()) << "the notebook owns its editor";
    editor->show();
    // What a window manager gives the keyboard back to when the editor closes.
    EXPECT_NE(editor->windowHandle(), nullptr);
    if (editor->windowHandle()) {
      EXPECT_EQ(editor->windowHandle()->transientParent(), opened_from->windowHandle());
    }
    QApplication::setActiveWindow(editor);
    EXPECT_EQ(QApplication::activeWindow(), editor);
    qobject_cast<notebook::NoteRecDlg*>(editor)->ui().edt_desc->setText("saved");
    test_support::SaveAndWait(*qobject_cast<notebook::NoteRecDlg*>(editor));
    EXPECT_TRUE(!editor || !editor->isVisible());
    return int(QDialog::Accepted);
  });
  QSignalSpy updated(dlg(), &NotebookDlg::notebook_updated);

  {
    SCOPED_TRACE("the data view's context menu");
    QApplication::setActiveWindow(main_window());
    opened_from = main_window();
    const size_t band = band_with_channels();
    const auto bar = view()->GetAreas().GetBar(band, nullptr);
    ASSERT_TRUE(bar.has_value());
    const int ratio = std::max(1, view()->devicePixelRatio());
    const QPoint at(view()->width() / 2, (bar->a + bar->b) / 2 / ratio);
    QWidget* top = view()->window();
    QTest::mouseMove(top->windowHandle(), view()->mapTo(top, at) + QPoint(1, 1));
    QTest::mouseMove(top->windowHandle(), view()->mapTo(top, at));
    const std::unique_ptr<QMenu> menu = view()->CreateContextMenu(at * ratio);
    ASSERT_NE(menu, nullptr);
    QAction* add = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == "Add Note Record")
        add = action;
    ASSERT_NE(add, nullptr);
    add->trigger();
    settle_editor();
    ASSERT_EQ(editors, 1);
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(QApplication::activeWindow(), main_window());
    const double left = view()->GetCoords().first;
    press_at_focus(Qt::Key_Right, Qt::AltModifier);
    EXPECT_GT(view()->GetCoords().first, left) << "Alt+Right did not page";
  }
  {
    SCOPED_TRACE("the notebook's row");
    QApplication::setActiveWindow(dlg());
    opened_from = dlg();
    QTableView* table = dlg()->records_view();
    const int row = 1;
    const QPoint at = table->visualRect(dlg()->model().index(row, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    settle_editor();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    settle_editor();
    ASSERT_EQ(editors, 2);
    ASSERT_EQ(updated.count(), 2);
    EXPECT_EQ(QApplication::activeWindow(), dlg());
    EXPECT_EQ(QApplication::focusWidget(), table);
    const QModelIndex current = table->currentIndex();
    press_at_focus(Qt::Key_Down);
    EXPECT_NE(table->currentIndex(), current) << "the table did not take Down";
  }
  EXPECT_TRUE(boxes.empty());
}

// A record saved from the editor opened on a row keeps that row current and selected, so that the
// user goes on from there: the table is rebuilt after the save, which lost the place.
TEST_F(NotebookThroughController, ASavedRecordsRowStaysCurrent)
{
  open("standard.xml");
  answer = [](notebook::NoteRecDlg&) { return int(QDialog::Accepted); };
  for (int i = 0; i < 7 && dlg()->model().rowCount() < 7; ++i)
    emit view()->on_add_note_rec(band_with_channels(), visible_coord() + 1000 * i);
  settle_editor();
  ASSERT_GE(dlg()->model().rowCount(), 7);
  ui().actionShowNotebook->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg(), test_support::kPatienceMs));
  QTableView* table = dlg()->records_view();
  const int row = 4;
  const int id = dlg()->model().GetData(row)->id;
  answer = [](notebook::NoteRecDlg& editor) {
    editor.ui().edt_desc->setText("saved from the fifth row");
    return int(QDialog::Accepted);
  };
  const QPoint at = table->visualRect(dlg()->model().index(row, 1)).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
  settle_editor();
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
  settle_editor();
  ASSERT_EQ(server_records("standard.xml")[id].description, "saved from the fifth row");
  ASSERT_EQ(dlg()->model().GetData(row)->id, id);
  EXPECT_EQ(table->currentIndex().row(), row);
  const QModelIndexList selected = table->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), row);
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(table->currentIndex().row(), row + 1) << "Down went on from another row";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NotebookThroughController, TheWindowAndTheEditorKeepTheirOwnGeometry)
{
  open("standard.xml");
  ui().actionShowNotebook->trigger();
  // Under a window manager, its report of the size the window was mapped at comes in before the
  // window is exposed; handled after the resize, it would undo it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg(), test_support::kPatienceMs));
  dlg()->resize(610, 333);
  QApplication::processEvents();
  answer = [](notebook::NoteRecDlg& editor) {
    editor.resize(420, 515);
    return int(QDialog::Rejected);
  };
  emit view()->on_edit_note_rec(dlg()->model().GetData(0)->id);
  settle_editor();
  ASSERT_EQ(editors, 1);
  const auto size_of = [](const QByteArray& geometry) {
    QWidget probe;
    probe.restoreGeometry(geometry);
    return probe.size();
  };
  EXPECT_EQ(size_of(Application::settings_state().note_rec_geometry), QSize(420, 515));
  // The next editor opens where the last one closed.
  QSize reopened;
  answer = [&](notebook::NoteRecDlg& editor) {
    reopened = editor.size();
    return int(QDialog::Rejected);
  };
  emit view()->on_edit_note_rec(dlg()->model().GetData(0)->id);
  settle_editor();
  EXPECT_EQ(reopened, QSize(420, 515));

  // The window's geometry goes to its own key when the controller ends, and comes back.
  app.reset();
  {
    settings::SettingsState state(nullptr);
    EXPECT_EQ(size_of(state.notebook_geometry), QSize(610, 333));
    EXPECT_EQ(size_of(state.note_rec_geometry), QSize(420, 515));
  }
  app = std::make_unique<Application>(*qApp, Env());
  EXPECT_EQ(dlg()->size(), QSize(610, 333));
}

TEST_F(NotebookThroughController, AReadOnlyNotebookRefusesTheSave)
{
  open("readonly_notebook.xml");
  const auto before = server_records("readonly_notebook.xml");
  answer = [](notebook::NoteRecDlg&) { return int(QDialog::Accepted); };
  QSignalSpy updated(dlg(), &NotebookDlg::notebook_updated);
  emit view()->on_add_note_rec(band_with_channels(), visible_coord());
  settle_editor();
  EXPECT_EQ(editors, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, "Can not add record\nNotebook is read-only");
  EXPECT_EQ(updated.count(), 0);
  EXPECT_EQ(server_records("readonly_notebook.xml").size(), before.size());
}

class NotebookReports : public NotebookThroughController
{
protected:
  void SetUp() override
  {
    NotebookThroughController::SetUp();
    bin = std::filesystem::path(std::getenv("XDG_DATA_HOME")).parent_path() / "report-bin";
    std::filesystem::create_directories(bin);
    opened = bin / "opened.txt";
    std::filesystem::remove(opened);
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << opened.string() << "\"\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    path_env.emplace("PATH");
    path_env->set(bin.string() + ":" + path_env->saved().value_or(""));
  }
  void TearDown() override
  {
    // No opener outlives the window that started it.
    EXPECT_TRUE(test_support::WaitUntil([this] { return openers() == 0; }));
    path_env.reset();
    NotebookThroughController::TearDown();
  }
  // The openers the window has started that have not ended (as far as it knows).
  int openers() const { return dlg() ? dlg()->findChildren<QProcess*>().size() : 0; }
  // Replaces the stand-in opener by a shell script with this body.
  void opener(const std::string& body)
  {
    std::ofstream(bin / "xdg-open", std::ios::trunc) << "#!/bin/sh\n" << body;
  }
  // The report files written.
  static std::vector<std::filesystem::path> reports()
  {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(NotebookDlg::ReportFolder()))
      for (const auto& entry : std::filesystem::directory_iterator(NotebookDlg::ReportFolder()))
        files.push_back(entry.path());
    return files;
  }
  static std::string not_opened(const std::filesystem::path& file, const std::string& reason)
  {
    return "MakeReport error: The report was written to " + file.string() +
           ", but no program could open it (" + reason + ")";
  }
  void right_click()
  {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(dlg(), &event);
  }
  void add(int coord, const QString& action)
  {
    answer = [action](notebook::NoteRecDlg& editor) {
      editor.ui().cb_action->setEditText(action);  // an action makes it a report record
      return int(QDialog::Accepted);
    };
    emit view()->on_add_note_rec(band_with_channels(), coord);
    settle_editor();
  }

  std::filesystem::path bin;
  std::filesystem::path opened;
  std::optional<test_support::ScopedEnv> path_env;
};

TEST_F(NotebookReports, TheMenuRunsTheScriptOnIncludedRecordsInTableOrder)
{
  // Without included records (no recording) the menu holds one disabled entry.
  pick = "Телеграмма";
  right_click();
  EXPECT_EQ(menu_texts, QStringList({"No INCLUDED records (disabled)"}));
  open("no_video.xml");

  add(300000, "плановый");
  add(200000, "плановый");
  ASSERT_EQ(dlg()->model().rowCount() >= 2, true);
  dlg()->records_view()->sortByColumn(notebook::NotebookModel::kCoordinate, Qt::DescendingOrder);
  std::vector<const NotebookRecord*> included;
  dlg()->model().GetIncluded(included);
  ASSERT_GE(included.size(), 2u);

  right_click();
  EXPECT_EQ(menu_texts, QStringList({"Телеграмма", "Ведомость"}));
  const auto folder = NotebookDlg::ReportFolder();
  EXPECT_EQ(folder.filename(), "notebook");
  ASSERT_TRUE(std::filesystem::exists(folder));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("tel_", 0), 0u) << files[0];
  // The opener runs beside the window, which hears when it ends.
  EXPECT_TRUE(test_support::WaitUntil([this] { return openers() == 0; }));
  EXPECT_EQ(test_support::read_file(opened), files[0].string() + "\n");
  EXPECT_TRUE(boxes.empty());
  std::filesystem::remove_all(folder);
}

TEST_F(NotebookReports, TheScriptGetsTheIncludedRecordsInTheOrderTheTableShows)
{
  open("no_video.xml");
  add(300000, "a");
  add(200000, "b");
  add(250000, "");  // no action: a draft, left out
  add(100000, "c");
  const auto script = NotebookDlg::ReportFolder().parent_path() / "NotebookReport.lua";
  const auto out = bin / "order.txt";
  std::ofstream(script) << "function GetReports() return {'Order', 'Other'} end\n"
                           "function MakeNotebookReport(name, data, records, save_path)\n"
                           "  local f = assert(io.open('"
                        << out.string()
                        << "', 'w'))\n"
                           "  f:write(name, '|', save_path)\n"
                           "  for _, r in ipairs(records) do f:write('|', r.offset) end\n"
                           "  f:close()\n"
                           "end\n";
  dlg()->records_view()->sortByColumn(notebook::NotebookModel::kCoordinate, Qt::DescendingOrder);
  pick = "Order";
  right_click();
  std::filesystem::remove(script);
  EXPECT_EQ(menu_texts, QStringList({"Order", "Other"}));
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  std::vector<const NotebookRecord*> included;
  dlg()->model().GetIncluded(included);
  std::string expected = "Order|" + NotebookDlg::ReportFolder().string();
  for (const NotebookRecord* r : included)
    expected += "|" + std::to_string(r->mark_coord);
  EXPECT_EQ(line, expected);
  // The new ones among them, in descending coordinate order.
  EXPECT_LT(line.find("|300000"), line.find("|200000"));
  EXPECT_LT(line.find("|200000"), line.find("|100000"));
  EXPECT_EQ(line.find("|250000"), std::string::npos);
  EXPECT_TRUE(boxes.empty());
}

// The opener runs beside the window; when it fails, or there is none, the user is told so in a
// box that names the report file, which stays written.
TEST_F(NotebookReports, AReportNoProgramCanOpenShowsTheWrittenFile)
{
  open("no_video.xml");
  add(300000, "плановый");
  pick = "Ведомость";
  struct Case
  {
    const char* what;
    std::function<void()> arrange;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"the opener fails", [this] { opener("exit 3\n"); }, "xdg-open exited with 3"},
      {"the opener is killed", [this] { opener("kill -9 $$\n"); },
       "xdg-open was stopped by a signal"},
      {"no opener on PATH",
       [this] {
         std::filesystem::remove(bin / "xdg-open");
         path_env->set(bin.string());
       },
       "xdg-open was not found"},
  };
  const auto folder = NotebookDlg::ReportFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    boxes.clear();
    c.arrange();
    testing::internal::CaptureStderr();
    right_click();
    EXPECT_TRUE(test_support::WaitUntil([&] { return !boxes.empty() && openers() == 0; }));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::filesystem::path> files = reports();
    ASSERT_EQ(files.size(), 1u);
    const std::string text = not_opened(files[0], c.reason);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text.toStdString(), text);
    EXPECT_EQ(err, "NotebookDlg::make_report: " + text + "\n");
    EXPECT_FALSE(std::filesystem::exists(opened));
  }
  std::filesystem::remove_all(folder);
}

// Making a report never freezes the window: the opener is started and left to run, whether it
// ends at once, stays running (xdg-open runs a browser in front of it when none was running) or
// fails long after; a failure gets its box whenever it comes. The stand-in opener notes the file,
// then waits on a pipe that the test opens only once the window has answered a posted event, so
// that one the window waited for could never end by itself.
TEST_F(NotebookReports, TheWindowAnswersWhileTheOpenerRuns)
{
  open("no_video.xml");
  add(300000, "плановый");
  pick = "Ведомость";
  const auto release = bin / "release";
  const auto ended = bin / "ended.txt";
  const std::string note = "printf '%s\\n' \"$1\" >> '" + opened.string() + "'\n";
  const std::string wait =
      "cat '" + release.string() + "' > /dev/null\necho ended > '" + ended.string() + "'\n";
  struct Case
  {
    const char* what;
    std::string body;
    bool waits;          // on the pipe
    const char* reason;  // of the box; none without one
  };
  const std::vector<Case> cases{
      {"an opener that succeeds at once", note + "exit 0\n", false, nullptr},
      {"an opener that stays running", note + wait + "exit 0\n", true, nullptr},
      {"an opener that fails later", note + wait + "exit 3\n", true, "xdg-open exited with 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(NotebookDlg::ReportFolder());
    std::filesystem::remove(opened);
    std::filesystem::remove(ended);
    std::filesystem::remove(release);
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
    boxes.clear();
    opener(c.body);

    testing::internal::CaptureStderr();
    right_click();
    ASSERT_TRUE(test_support::WaitUntil([&] {
      const std::string text = test_support::read_file(opened);
      return !text.empty() && text.back() == '\n';
    })) << "the opener never started";
    // The window answers while the opener runs.
    bool answered = false;
    QMetaObject::invokeMethod(
        dlg(), [&answered] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(test_support::WaitUntil([&] { return answered; }));
    if (c.waits) {
      EXPECT_FALSE(std::filesystem::exists(ended)) << "the opener ended before its release";
      EXPECT_EQ(openers(), 1);
      EXPECT_TRUE(boxes.empty()) << "a box while the opener still runs";
      // Released: it ends, as a browser that closes ends the opener that started it.
      const int pipe = ::open(release.c_str(), O_WRONLY);
      ASSERT_GE(pipe, 0);
      ::close(pipe);
    }
    EXPECT_TRUE(test_support::WaitUntil([&] { return openers() == 0; }));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::filesystem::exists(ended), c.waits);
    const std::vector<std::filesystem::path> files = reports();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(test_support::read_file(opened), files[0].string() + "\n");
    if (!c.reason) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(err, "");
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << "the late failure was not told";
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text.toStdString(), not_opened(files[0], c.reason));
    EXPECT_EQ(err, "NotebookDlg::make_report: " + not_opened(files[0], c.reason) + "\n");
  }
  std::filesystem::remove_all(NotebookDlg::ReportFolder());
}

TEST_F(NotebookReports, ABrokenReportScriptShowsTheErrorAndNoMenu)
{
  open("no_video.xml");
  const auto script = NotebookDlg::ReportFolder().parent_path() / "NotebookReport.lua";
  std::filesystem::create_directories(script.parent_path());
  std::ofstream(script) << "this is not lua";
  menu_texts = QStringList({"untouched"});
  testing::internal::CaptureStderr();
  right_click();
  const std::string err = testing::internal::GetCapturedStderr();
  std::filesystem::remove(script);
  EXPECT_EQ(err.rfind("NotebookDlg::make_report: ", 0), 0u) << err;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(menu_texts, QStringList({"untouched"}));
}

TEST(NotebookStart, ABrokenNotebookFileShowsOneBoxAndNoController)
{
  const auto file = notebook::Parameters::UserFile();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "<NOTEBOOK>\r\n<TYPES></ACTIONS>\r\n</NOTEBOOK>";
  std::vector<std::pair<QString, QString>> shown;
  ApplicationEnv env;
  env.dialogs.warning = [&](QWidget*, const QString& title, const QString& text) {
    shown.emplace_back(title, text);
  };
  testing::internal::CaptureStderr();
  std::unique_ptr<Application> app = Application::Create(*qApp, env);
  const std::string err = testing::internal::GetCapturedStderr();
  std::filesystem::remove(file);
  EXPECT_EQ(app, nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Error");
  // The box names the fault, the file and the line, so the user knows what to mend.
  EXPECT_TRUE(shown[0].second.startsWith("XML parsed with errors"))
      << shown[0].second.toStdString();
  EXPECT_TRUE(
      shown[0].second.endsWith(QString::fromStdString(" (in " + file.string() + ", line 2)")))
      << shown[0].second.toStdString();
  EXPECT_NE(err.find("Application: XML parsed with errors"), std::string::npos) << err;
  EXPECT_THROW(Application::instance(), std::runtime_error);
}

}  // namespace
