// A whole session as a user has it (open, the known-data list, page, zoom to 1 km, hover over the
// position slider, a jump from it, lens, notebook add, edit, save and remove, video, close, another
// opening, Quit) with the client's test seam armed once the window is shown: every server call that
// waits on the GUI thread is recorded, and only those still listed as waiting there may appear.

#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/controller_fixture.h"
#include "app/application.h"
#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/tile_retry.h"
#include "known_data/known_data_list_dlg.h"
#include "known_data/known_data_model.h"
#include "lens/lens_ultrasound.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_dlg.h"
#include "show_video/show_video_dlg.h"
#include "widgets/data_position_widget.h"
#include "support/answer_later.h"
#include "support/note_editor_save.h"
#include "support/waits_on_this_thread.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

// The server calls that may still wait on the GUI thread in the session: only a frame's wait,
// bounded by its short budget (the retry policy's frame_wait), for blocks already on their way. A
// preview waits for none.
const std::set<std::string, std::less<>> kStillWaitingOnTheGuiThread = {
    "GetData within a budget",  // a frame's bounded wait for blocks on their way (kept)
};
static_assert(*quorvex_data_lib::RetryPolicy{}.frame_wait <= std::chrono::milliseconds(100),
              "a frame waits for blocks a short budget at most");

class NoBlockingSession : public ControllerTest
{
protected:
  DrawDataWidget& view() { return *main_window()->ui->widget_data_draw; }
  Ui_MainWindow& ui() { return *main_window()->ui; }

  bool WaitUntilWhole()
  {
    return test_support::WaitUntil([this] {
      Data* data = view().recording();
      return data && !data->blocks_on_the_way() && !view().tile_retry().active() &&
             !view().tile_retry().awaiting_blocks();
    });
  }
};

TEST_F(NoBlockingSession, NoServerCallWaitsOnTheGuiThreadBeyondThoseStillListed)
{
  // The notebook editor, answered later as the user does: the user writes a description and
  // saves.
  answers.open = test_support::AnswerLater([](QDialog* dialog) {
    const QPointer<notebook::NoteRecDlg> editor = qobject_cast<notebook::NoteRecDlg*>(dialog);
    if (!editor)
      return int(QDialog::Rejected);
    editor->ui().edt_desc->setText(editor->ui().edt_desc->text() + "+");
    test_support::SaveAndWait(*editor);
    return editor ? editor->result() : int(QDialog::Accepted);
  });
  view().resize(1000, 400);
  const test_support::WaitsOnThisThread waits;

  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  ASSERT_NE(view().recording(), nullptr);
  ASSERT_TRUE(WaitUntilWhole());

  // The known-data list opens at once and fills in when the server's list comes.
  ui().actionKnownDataList->trigger();
  auto* list = main_window()->findChild<KnownDataListDlg*>();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(test_support::WaitUntil([&] { return !list->model()->reading(); }));
  EXPECT_GT(list->model()->rowCount(), 0);
  list->close();

  ui().actionPageNext->trigger();
  EXPECT_TRUE(WaitUntilWhole());
  view().SetScale(1'000'000);
  EXPECT_TRUE(WaitUntilWhole());

  // The pointer over the position slider: a preview of each place, none waited for. Then a
  // click on it, a jump there.
  DataPositionWidget* slider = ui().statusbar->position_slider;
  ASSERT_NE(slider, nullptr);
  const auto hovers = waits.calls();
  for (int x = slider->width() / 8; x < slider->width(); x += slider->width() / 8) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, slider->height() / 2), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
  }
  EXPECT_EQ(waits.calls(), hovers) << "a preview waited: " << waits.text();
  const double before = view().GetCoords().first;
  QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                    QPoint(slider->width() * 3 / 4, slider->height() / 2));
  EXPECT_NE(view().GetCoords().first, before);
  EXPECT_TRUE(WaitUntilWhole());

  const int coord = (view().GetCoords().first + view().GetCoords().second) / 2;
  ui().actionShowLensUS->trigger();
  auto* lens = main_window()->findChild<lens::LensUltrasoundDlg*>();
  ASSERT_NE(lens, nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(lens, test_support::kPatienceMs));
  emit view().cursor_position(1, coord, 20);

  auto* notebook = main_window()->findChild<notebook::NotebookDlg*>();
  ASSERT_NE(notebook, nullptr);
  QSignalSpy updated(notebook, &notebook::NotebookDlg::notebook_updated);
  emit view().on_add_note_rec(1, coord);
  ASSERT_TRUE(test_support::WaitUntil([&] { return updated.count() > 0 && !notebook->editor(); }));
  const int id = updated.last().at(0).toInt();
  emit view().on_edit_note_rec(id);
  EXPECT_TRUE(test_support::WaitUntil([&] { return updated.count() > 1 && !notebook->editor(); }));
  emit view().on_remove_note_rec(id);
  EXPECT_TRUE(test_support::WaitUntil([&] { return updated.count() > 2; }));

  auto* video = main_window()->findChild<show_video::ShowVideoDlg*>();
  ASSERT_NE(video, nullptr);
  ui().actionShowVideo->trigger();
  emit view().cursor_position(1, coord, 20);
  EXPECT_TRUE(test_support::WaitUntil([&] { return !video->opening() && !video->fetching(); }));

  ui().actionClose->trigger();
  OpenAndWait(passport("negative_start.xml"));
  EXPECT_TRUE(WaitUntilWhole());
  main_window()->close();
  app.reset();

  std::string unlisted;
  for (const auto& [call, count] : waits.calls()) {
    std::cout << "waited on the GUI thread: " << call << " x" << count << "\n";
    if (!kStillWaitingOnTheGuiThread.contains(call))
      unlisted += call + " x" + std::to_string(count) + "; ";
  }
  EXPECT_TRUE(unlisted.empty()) << "server calls that waited on the GUI thread: " << unlisted;
}

}  // namespace
