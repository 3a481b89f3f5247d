// The notebook window against a store that gives out id 0: a record saved under id 0 is a
// success like any other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QGuiApplication>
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

TEST(NotebookDlg, ARecordSavedUnderIdZeroIsShownAndAnnounced)
{
  data_test::FakeServer server;
  server.next_note_id = 0;
  Data data(std::filesystem::path("fake.xml"), server.port(), "127.0.0.1");
  std::vector<QString> boxes;
  notebook::NotebookEnv env;
  env.dialogs.warning = [&](QWidget*, const QString&, const QString& text) {
    boxes.push_back(text);
  };
  // The user presses Save; the editor closes once the record is saved.
  env.dialogs.exec = [](QDialog* dialog) {
    auto* editor = qobject_cast<notebook::NoteRecDlg*>(dialog);
    test_support::SaveAndWait(*editor);
    return editor->result();
  };
  {
    NotebookDlg dlg(nullptr, env);
    dlg.SetData(&data);
    QSignalSpy updated(&dlg, &NotebookDlg::notebook_updated);
    dlg.AddNoteRec({{1, 3}}, 4500);
    // The path coordinate is not waited for: the editor opens when it comes.
    ASSERT_TRUE(test_support::WaitUntil([&] { return !dlg.adding(); }));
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
  }
}

// The recording goes while its editor waits for a save's answer (another opening came in): the
// editor closes with it, and the answer, when it comes, touches no editor.
TEST(NotebookDlg, AnEditorWaitingForItsSaveClosesWithItsRecording)
{
  data_test::FakeServer server;
  Data data(std::filesystem::path("fake.xml"), server.port(), "127.0.0.1");
  notebook::NotebookEnv env;
  std::vector<QString> boxes;
  env.dialogs.warning = [&](QWidget*, const QString&, const QString& text) {
    boxes.push_back(text);
  };
  NotebookDlg* window = nullptr;
  bool saving_when_closed = false;
  env.dialogs.exec = [&](QDialog* dialog) {
    auto* editor = qobject_cast<notebook::NoteRecDlg*>(dialog);
    editor->show();
    editor->ui().btn_save->click();
    saving_when_closed = editor->saving();
    window->SetData(nullptr);
    EXPECT_FALSE(editor->isVisible());
    return editor->result();
  };
  NotebookDlg dlg(nullptr, env);
  window = &dlg;
  dlg.SetData(&data);
  QSignalSpy updated(&dlg, &NotebookDlg::notebook_updated);
  dlg.AddNoteRec({{1, 3}}, 4500);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !dlg.adding(); }));
  EXPECT_TRUE(saving_when_closed);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !data.GetNotebook()->changing(); }));
  EXPECT_EQ(updated.count(), 1) << "the save itself went on";
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dlg.model().rowCount(), 0) << "no recording is shown";
}

// "Add Note Record" shows the busy cursor while it asks the server for the place, and a second
// request supersedes the first at once: its place is asked for while the first's answer is still
// held by the server, and the one editor that opens is for the second place.
TEST(NotebookDlg, ASecondAddTakesThePlaceOfTheFirstWithoutWaitingForItsAnswer)
{
  data_test::FakeServer server;
  Data data(std::filesystem::path("fake.xml"), server.port(), "127.0.0.1");
  notebook::NotebookEnv env;
  std::vector<QString> boxes;
  env.dialogs.warning = [&](QWidget*, const QString&, const QString& text) {
    boxes.push_back(text);
  };
  std::vector<int> editors;  // the path coordinate (mm) each editor opened on
  env.dialogs.exec = [&](QDialog* dialog) {
    auto* editor = qobject_cast<notebook::NoteRecDlg*>(dialog);
    editors.push_back(editor->record().mm);
    return int(QDialog::Rejected);
  };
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
    ASSERT_TRUE(test_support::WaitUntil([&] { return !dlg.adding(); }));
    EXPECT_EQ(editors, std::vector<int>{5200});
    EXPECT_FALSE(busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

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
  EXPECT_EQ(editors.size(), 1u);
}

// A record editor with no stored place comes up centred on the frame of the window it was opened
// from (the main window), kept on the screen, though its parent, the notebook window, was never
// shown; one with a stored place comes up there, wherever the main window stands.
TEST(NotebookDlg, TheFirstEditorComesUpOverTheMainWindowAndLaterOnesWhereTheyWere)
{
  data_test::FakeServer server;
  Data data(std::filesystem::path("fake.xml"), server.port(), "127.0.0.1");
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget main_window;
  main_window.setWindowTitle(QStringLiteral("main"));
  main_window.resize(320, 240);

  QByteArray stored;
  notebook::NotebookEnv env;
  env.restore_geometry = [&](QWidget* window, notebook::GeometryKey key) {
    if (key == notebook::GeometryKey::RecordEditor && !stored.isEmpty())
      window->restoreGeometry(stored);
  };
  env.save_geometry = [&](QWidget* window, notebook::GeometryKey key) {
    if (key == notebook::GeometryKey::RecordEditor)
      stored = window->saveGeometry();
  };
  QRect shown;      // the editor's frame as it came up
  QPoint moved_to;  // where the test moves it before it closes, when not null
  env.dialogs.exec = [&](QDialog* dialog) {
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog, test_support::kPatienceMs));
    shown = dialog->frameGeometry();
    if (!moved_to.isNull()) {
      dialog->move(moved_to);
      EXPECT_TRUE(test_support::WaitUntil([&] { return dialog->pos() == moved_to; }));
    }
    dialog->reject();
    return int(QDialog::Rejected);
  };
  NotebookDlg notebook(&main_window, env);
  notebook.SetData(&data);

  const auto add = [&] {
    notebook.AddNoteRec({{1, 3}}, 4500, &main_window);
    ASSERT_TRUE(test_support::WaitUntil([&] { return !notebook.adding(); }));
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
    EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
    if (place.centred) {
      EXPECT_LE(std::abs(shown.center().x() - over.center().x()), 1) << shown.x();
      EXPECT_LE(std::abs(shown.center().y() - over.center().y()), 1) << shown.y();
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
  EXPECT_EQ(shown.topLeft(), screen.topLeft() + QPoint(40, 30));
}

}  // namespace
