// The notebook window against a store that gives out id 0: a record saved under id 0 is a
// success like any other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "data/data.h"
#include "data/fake_server.h"
#include "data/notebook.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_dlg.h"
#include "notebook/notebook_model.h"
#include "notebook/notebook_env.h"
#include "support/note_editor_save.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

using notebook::NotebookDlg;
using notebook::NoteRecDlg;

// The notebook window over the fake server. The editor is answered only through the dialogs'
// Open: a modal loop of its own fails the case. Each editor shown is kept in `shown`; the case
// answers it from its own body, once the call that showed it (the path answer's handler) has
// returned.
class NotebookDlgTest : public ::testing::Test
{
protected:
  NotebookDlgTest()
  {
    env.dialogs.warning = [this](QWidget*, const QString&, const QString& text) {
      boxes.push_back(text);
    };
    env.dialogs.exec = [this](QDialog* dialog) {
      ADD_FAILURE() << dialog->metaObject()->className() << " ran in a modal loop of its own";
      ++modal_runs;
      return int(QDialog::Rejected);
    };
    env.dialogs.open = [this](QDialog* dialog) {
      auto* editor = qobject_cast<NoteRecDlg*>(dialog);
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
      shown.emplace_back(editor);
      if (show)
        utils::Dialogs{}.Open(editor);
      if (on_open)
        on_open(*editor);
    };
  }

  // The editor `dlg` opened for its place or record, once it is open.
  NoteRecDlg* opened(const NotebookDlg& dlg)
  {
    EXPECT_TRUE(test_support::WaitUntil([&] {
      return (!dlg.adding() && dlg.editor()) || modal_runs > 0;
    })) << "no editor opened";
    return dlg.editor();
  }
  // Waits until `dlg`'s editor has closed and gone.
  void closed(const NotebookDlg& dlg)
  {
    EXPECT_TRUE(test_support::WaitUntil([&] {
      return !dlg.editor() && !shown.empty() && !shown.back();
    })) << "the editor is still there";
  }

  data_test::FakeServer server;
  Data data{std::filesystem::path("fake.xml"), server.port(), "127.0.0.1"};
  notebook::NotebookEnv env;
  std::vector<QString> boxes;
  std::vector<QPointer<NoteRecDlg>> shown;
  int modal_runs = 0;  // dialogs run in a modal loop (each a failure already)
  bool show = false;   // the editors are shown as the program shows them (else only built)
  std::function<void(NoteRecDlg&)> on_open;  // more the case does as an editor is shown
};

TEST_F(NotebookDlgTest, ARecordSavedUnderIdZeroIsShownAndAnnounced)
{
  server.next_note_id = 0;
  {
    NotebookDlg dlg(nullptr, env);
    dlg.SetData(&data);
    QSignalSpy updated(&dlg, &NotebookDlg::notebook_updated);
    dlg.AddNoteRec({{1, 3}}, 4500);
    // The path coordinate is not waited for: the editor opens when it comes. The user presses
    // Save; the editor closes once the record is saved.
    NoteRecDlg* editor = opened(dlg);
    ASSERT_NE(editor, nullptr);
    test_support::SaveAndWait(*editor);
    closed(dlg);
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.last().at(0).toInt(), 0);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(dlg.model().rowCount(), 1);
    const auto* record = dlg.model().GetData(0);
    EXPECT_EQ(record->id, 0);
    EXPECT_EQ(record->km, 1);
    EXPECT_EQ(record->mm, 4500);
    EXPECT_EQ(record->thread, 1);  // rail 1 is not the left rail (0) of this recording
    EXPECT_EQ(record->lat, std::optional<double>(55.5));  // the one GPS point

    // Without a recording, or without keys, nothing opens.
    dlg.AddNoteRec({}, 4500);
    dlg.SetData(nullptr);
    dlg.AddNoteRec({{1, 3}}, 4500);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(dlg.model().rowCount(), 0);
    EXPECT_EQ(shown.size(), 1u);
  }
}

// The path answer's handler shows the editor and returns: the user answers it later, from the
// program's own event loop, not from a loop nested in the handler. A call queued while the
// handler ran comes while the editor is still unanswered, the busy cursor already gone.
TEST_F(NotebookDlgTest, ThePathAnswersHandlerReturnsBeforeTheEditorIsAnswered)
{
  NotebookDlg dlg(nullptr, env);
  dlg.SetData(&data);
  QSignalSpy updated(&dlg, &NotebookDlg::notebook_updated);
  // Queued as the editor is shown, inside the handler: what it finds is the state once the
  // handler has returned.
  bool queued_ran = false;
  bool still_open = false;
  bool still_adding = true;
  on_open = [&](NoteRecDlg& editor) {
    QMetaObject::invokeMethod(
        &dlg,
        [&, editor = QPointer<NoteRecDlg>(&editor)] {
          queued_ran = true;
          still_open = editor && dlg.editor() == editor && editor->result() == 0;
          still_adding = dlg.adding() || QApplication::overrideCursor();
        },
        Qt::QueuedConnection);
  };
  dlg.AddNoteRec({{1, 3}}, 4500);
  NoteRecDlg* editor = opened(dlg);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(test_support::WaitUntil([&] { return queued_ran; }));
  EXPECT_TRUE(still_open) << "the editor was answered before the queued call came";
  EXPECT_FALSE(still_adding) << "the handler's work was not done";
  EXPECT_EQ(updated.count(), 0);
  // Answered now, from this case's own loop.
  editor->ui().edt_desc->setText(QStringLiteral("later"));
  test_support::SaveAndWait(*editor);
  closed(dlg);
  ASSERT_EQ(updated.count(), 1);
  ASSERT_EQ(dlg.model().rowCount(), 1);
  EXPECT_EQ(dlg.model().GetData(0)->description, "later");
  EXPECT_EQ(shown.size(), 1u);
}

// The recording goes while its editor waits for a save's answer (another opening came in): the
// editor closes and goes with it, and the answer, when it comes, touches no editor.
TEST_F(NotebookDlgTest, AnEditorWaitingForItsSaveClosesWithItsRecording)
{
  NotebookDlg dlg(nullptr, env);
  dlg.SetData(&data);
  QSignalSpy updated(&dlg, &NotebookDlg::notebook_updated);
  dlg.AddNoteRec({{1, 3}}, 4500);
  const QPointer<NoteRecDlg> editor = opened(dlg);
  ASSERT_NE(editor, nullptr);
  editor->show();
  editor->ui().btn_save->click();
  EXPECT_TRUE(editor->saving());
  dlg.SetData(nullptr);
  EXPECT_EQ(dlg.editor(), nullptr);
  EXPECT_TRUE(!editor || !editor->isVisible());
  closed(dlg);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !data.GetNotebook()->changing(); }));
  EXPECT_EQ(updated.count(), 1) << "the save itself went on";
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dlg.model().rowCount(), 0) << "no recording is shown";
}

// While an editor is open no other opens: a second "Add Note Record" asks for no place, an edit
// of a stored record opens nothing, and the editor keeps what the user typed. The window that
// goes with its editor open, a save on its way, takes the editor with it, and the save's answer
// touches neither.
TEST_F(NotebookDlgTest, AnOpenEditorStaysTheOneAndGoesWithItsWindow)
{
  auto dlg = std::make_unique<NotebookDlg>(nullptr, env);
  dlg->SetData(&data);
  dlg->AddNoteRec({{1, 3}}, 4500);
  NoteRecDlg* first = opened(*dlg);
  ASSERT_NE(first, nullptr);
  test_support::SaveAndWait(*first);
  closed(*dlg);
  ASSERT_EQ(dlg->model().rowCount(), 1);
  const int stored = dlg->model().GetData(0)->id;

  dlg->AddNoteRec({{1, 3}}, 5200);
  const QPointer<NoteRecDlg> editor = opened(*dlg);
  ASSERT_NE(editor, nullptr);
  editor->ui().edt_desc->setText(QStringLiteral("typed"));
  const int asked = server.path_calls;
  dlg->AddNoteRec({{1, 3}}, 6100);
  EXPECT_FALSE(dlg->adding());
  dlg->EditNoteRec(stored);
  EXPECT_EQ(dlg->editor(), editor.data());
  EXPECT_EQ(server.path_calls, asked);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(editor->ui().edt_desc->text(), QStringLiteral("typed"));
  EXPECT_EQ(editor->record().mm, 5200);

  editor->ui().btn_save->click();
  ASSERT_TRUE(editor->saving());
  dlg.reset();
  EXPECT_EQ(editor, nullptr);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !data.GetNotebook()->changing(); }));
  EXPECT_EQ(data.GetNotebook()->records().size(), 2u) << "the save itself went on";
  EXPECT_TRUE(boxes.empty());
}

// "Add Note Record" shows the busy cursor while it asks the server for the place, and a second
// request supersedes the first at once: its place is asked for while the first's answer is still
// held by the server, and the one editor that opens is for the second place.
TEST_F(NotebookDlgTest, ASecondAddTakesThePlaceOfTheFirstWithoutWaitingForItsAnswer)
{
  const auto busy = [] {
    return QApplication::overrideCursor() &&
           QApplication::overrideCursor()->shape() == Qt::BusyCursor;
  };
  {
    NotebookDlg dlg(nullptr, env);
    dlg.SetData(&data);
    server.HoldPaths();
    dlg.AddNoteRec({{1, 3}}, 4500);
    ASSERT_TRUE(test_support::WaitUntil([&] { return server.path_calls == 1; }));
    EXPECT_TRUE(dlg.adding());
    EXPECT_TRUE(busy());
    dlg.AddNoteRec({{1, 3}}, 5200);
    EXPECT_TRUE(test_support::WaitUntil([&] { return server.path_calls == 2; }))
        << "the second place waits for the first's answer";
    EXPECT_TRUE(busy());
    server.LetPathsGo();
    NoteRecDlg* editor = opened(dlg);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->record().mm, 5200);
    EXPECT_FALSE(busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    editor->reject();
    closed(dlg);

    // A recording that goes while its place is asked for takes the busy cursor with it.
    server.HoldPaths();
    dlg.AddNoteRec({{1, 3}}, 6100);
    EXPECT_TRUE(busy());
    dlg.SetData(nullptr);
    EXPECT_FALSE(dlg.adding());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    server.LetPathsGo();
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(shown.size(), 1u);
}

// A record editor with no stored place comes up centred on the frame of the window it was opened
// from (the main window), kept on the screen, though its parent, the notebook window, was never
// shown; one with a stored place comes up there, wherever the main window stands.
TEST_F(NotebookDlgTest, TheFirstEditorComesUpOverTheMainWindowAndLaterOnesWhereTheyWere)
{
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget main_window;
  main_window.setWindowTitle(QStringLiteral("main"));
  main_window.resize(320, 240);

  QByteArray stored;
  env.restore_geometry = [&](QWidget* window, notebook::GeometryKey key) {
    if (key == notebook::GeometryKey::RecordEditor && !stored.isEmpty())
      window->restoreGeometry(stored);
  };
  env.save_geometry = [&](QWidget* window, notebook::GeometryKey key) {
    if (key == notebook::GeometryKey::RecordEditor)
      stored = window->saveGeometry();
  };
  show = true;
  QRect came_up;    // the editor's frame as it came up
  QPoint moved_to;  // where the test moves it before it closes, when not null
  NotebookDlg notebook(&main_window, env);
  notebook.SetData(&data);

  const auto add = [&] {
    notebook.AddNoteRec({{1, 3}}, 4500, &main_window);
    NoteRecDlg* editor = opened(notebook);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, test_support::kPatienceMs));
    came_up = editor->frameGeometry();
    if (!moved_to.isNull()) {
      editor->move(moved_to);
      EXPECT_TRUE(test_support::WaitUntil([&] { return editor->pos() == moved_to; }));
    }
    editor->reject();
    closed(notebook);
  };
  // Left of the screen's middle and a little below it (neither the screen's nor the unshown
  // notebook's centre), where the centred editor fits on the screen; then at the screen's
  // bottom right corner, where it is moved onto the screen.
  const struct
  {
    QPoint at;
    bool centred;
  } places[] = {
      {screen.topLeft() + QPoint(screen.width() * 3 / 10 - 160, screen.height() * 11 / 20 - 120),
       true},
      {screen.bottomRight() - QPoint(330, 250), false}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.at.x());
    main_window.move(place.at);
    main_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window, test_support::kPatienceMs));
    ASSERT_FALSE(notebook.isVisible());
    stored.clear();
    add();
    const QRect over = main_window.frameGeometry();
    EXPECT_TRUE(screen.contains(came_up)) << came_up.x() << "," << came_up.y();
    if (place.centred) {
      EXPECT_LE(std::abs(came_up.center().x() - over.center().x()), 1) << came_up.x();
      EXPECT_LE(std::abs(came_up.center().y() - over.center().y()), 1) << came_up.y();
    }
  }

  // Moved by the user, the editor comes back there the next time, the main window elsewhere.
  moved_to = screen.topLeft() + QPoint(40, 30);
  stored.clear();
  add();
  moved_to = QPoint();
  ASSERT_FALSE(stored.isEmpty()) << "the editor's place was not stored";
  main_window.move(screen.center() - QPoint(160, 120));
  add();
  EXPECT_EQ(came_up.topLeft(), screen.topLeft() + QPoint(40, 30));
}

}  // namespace
