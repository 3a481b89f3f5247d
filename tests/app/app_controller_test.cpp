#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "app/controller_fixture.h"
#include "app/status_bar.h"
#include "app/main_window_form.h"
#include "app/read_out_label.h"
#include "notice_checks.h"
#include "areas/calc.h"
#include "channels/channel.h"
#include "data/data.h"
#include "data_server/passport.h"
#include "data_server/test_control.h"
#include "draw_widget/draw_data_widget.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "settings/app_data_path.h"
#include "scripts/scripts_manager.h"
#include "support/patience.h"
#include "support/waits_on_this_thread.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "widgets/data_position_widget.h"
#include "widgets/scale_tune_dlg.h"
#include "widgets/scale_widget.h"

namespace {

QSlider* slider_of(DataPositionWidget* widget)
{
  if (auto* slider = qobject_cast<QSlider*>(static_cast<QWidget*>(widget)))
    return slider;
  return widget->findChild<QSlider*>();
}

QString label(StatusBar* bar, const char* name)
{
  auto* l = bar->findChild<QLabel*>(QString::fromLatin1(name));
  return l ? l->text() : QStringLiteral("<no read-out>");
}

double view_centre(DrawDataWidget* view)
{
  const auto [left, right] = view->GetCoords();
  return (left + right) / 2.0;
}

void settle()
{
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
}

// Where the shift table of the passport's scheme is written.
std::filesystem::path shift_file_of(const QString& psp)
{
  const data_server::Passport info = data_server::LoadPassport(psp.toStdString());
  return std::filesystem::path(
             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()) /
         "shifts" / (info.scheme_name + ".ini");
}

// While it lives, a folder stands where the shift file of the passport's scheme goes: QSettings
// cannot write it.
class UnwritableShiftFile
{
public:
  explicit UnwritableShiftFile(const QString& psp) : m_path(shift_file_of(psp))
  {
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~UnwritableShiftFile() { std::filesystem::remove_all(m_path); }
  UnwritableShiftFile(const UnwritableShiftFile&) = delete;
  UnwritableShiftFile& operator=(const UnwritableShiftFile&) = delete;

private:
  std::filesystem::path m_path;
};

}  // namespace

class OpenCloseTest : public ControllerTest, public ::testing::WithParamInterface<const char*>
{};

// Opening goes through the server and every view; the view ends on the first coordinate even
// when the slider's value does not change, and closing writes the scheme's shift table.
TEST_P(OpenCloseTest, OpensIntoEveryViewAndClosesAgain)
{
  MainWindow* window = main_window();
  Ui_MainWindow& ui = *window->ui;
  const QString psp = passport(GetParam());
  const data_server::Passport info = data_server::LoadPassport(psp.toStdString());
  Data probe(psp.toStdString(), server().port(), server().host());
  const auto [first, last] = probe.coords();

  ui.actionRailLeft->trigger();
  for (int round = 0; round < 2; ++round) {  // the second opening starts over
    SCOPED_TRACE(round);
    OpenAndWait(psp);
    settle();
    ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Quorvex 0.3.0.1: ") + QString::fromStdString(info.name));
    ASSERT_FALSE(Application::settings_state().recent_files.isEmpty());
    EXPECT_EQ(Application::settings_state().recent_files.front(), psp);

    QSlider* slider = slider_of(ui.statusbar->position_slider);
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(slider->minimum(), first);
    EXPECT_EQ(slider->maximum(), last + probe.get_block_len());
    EXPECT_EQ(slider->value(), first);
    EXPECT_NEAR(view_centre(ui.widget_data_draw), first, 1.0);
    EXPECT_EQ(ui.widget_data_draw->GetScale(), 15000);

    EXPECT_TRUE(ui.actionRailAll->isChecked());
    EXPECT_TRUE(ui.actionTrendAll->isChecked());
    EXPECT_GT(ui.widget_data_draw->GetAreas().GetAreaCount(), 0u);
  }

  const std::filesystem::path shift_file = shift_file_of(psp);
  std::filesystem::remove(shift_file);
  app->ClosePsp();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
  EXPECT_FALSE(slider_of(ui.statusbar->position_slider)->isEnabled());
  EXPECT_EQ(ui.widget_data_draw->GetAreas().GetAreaCount(), 0u);
  EXPECT_TRUE(std::filesystem::exists(shift_file));
}

// An opening whose steps fail after its recording came closes it again, which saves the shift
// table. A shift file that cannot be written is then told in a box shown without waiting: the
// opening's end runs no event loop of its own, in which a queued opening would come in under it.
TEST_F(ControllerTest, AShiftFileThatCannotBeWrittenAtAFailedOpeningIsToldWithoutWaiting)
{
  const QString psp = passport("standard.xml");
  std::optional<UnwritableShiftFile> unwritable(psp);
  // The notebook cannot be read, so its box is one of the opening's steps; showing it fails.
  server().control().FailNext("GetNotebook", 1, grpc::StatusCode::DEADLINE_EXCEEDED,
                              "Deadline Exceeded");
  std::vector<Box> told;
  answers.tell = [&](utils::Dialogs::Box, QWidget*, const QString& title, const QString& text) {
    if (title == QStringLiteral("Notebook"))
      throw std::runtime_error("the notebook's box could not be shown");
    told.push_back({title, text});
  };
  OpenAndWait(psp);
  unwritable.reset();

  EXPECT_TRUE(boxes.empty()) << "waited for: " << boxes.front().text.toStdString();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].title, QStringLiteral("Error"));
  EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("Can not write the shift file ")))
      << told[0].text.toStdString();
  EXPECT_EQ(told[1].title, QStringLiteral("Error"));
  EXPECT_EQ(told[1].text, QStringLiteral("the notebook's box could not be shown"));
  EXPECT_EQ(main_window()->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
  EXPECT_EQ(main_window()->ui->widget_data_draw->recording(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Passports, OpenCloseTest,
                         ::testing::Values("standard.xml", "negative_start.xml"));

TEST_F(ControllerTest, RefusedPassportClosesThePreviousOneAndShowsOneErrorBox)
{
  MainWindow* window = main_window();
  const QString good = passport("standard.xml");
  OpenAndWait(good);
  ASSERT_TRUE(boxes.empty());

  const std::filesystem::path broken = server().catalog_dir() / "broken.xml";
  std::ofstream(broken) << "<passport";
  const QString refused[] = {
      QString::fromStdString((server().catalog_dir() / "missing.xml").string()),
      QString::fromStdString(broken.string()),
  };
  for (const QString& path : refused) {
    SCOPED_TRACE(path.toStdString());
    OpenAndWait(good);
    boxes.clear();
    testing::internal::CaptureStderr();
    next_open_file = path;
    app->showOpenDlg();
    EXPECT_TRUE(test_support::WaitUntil([this] { return !app->opening(); }));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(boxes[0].text.isEmpty());
    EXPECT_NE(err.find(boxes[0].text.toStdString()), std::string::npos);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
    EXPECT_FALSE(slider_of(window->ui->statusbar->position_slider)->isEnabled());
    EXPECT_EQ(Application::settings_state().recent_files.front(), good);
    EXPECT_EQ(Application::settings_state().lastPspPath, path);
  }
  std::filesystem::remove(broken);
}

// The deadlines the controller is handed reach the opening's own calls: with none left for a
// call (a deadline already past when the call starts, which no server can meet) the opening
// fails in one box, where the program's own deadlines open the same recording.
class ControllerWithoutTimeForCalls : public ControllerTest
{
protected:
  void SetUp() override
  {
    deadlines.call = std::chrono::milliseconds(0);
    ControllerTest::SetUp();
  }
};

TEST_F(ControllerWithoutTimeForCalls, TheOpeningRunsOutTheDeadlinesItIsHandedIn)
{
  testing::internal::CaptureStderr();
  OpenAndWait(passport("standard.xml"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(main_window()->ui->widget_data_draw->recording(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
  EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("4: Deadline Exceeded")))
      << boxes[0].text.toStdString();
}

// A notebook the server answers with a failure: the recording opens without it and the user is
// told so in one box.
TEST_F(ControllerTest, AnUnreadableNotebookOpensTheRecordingAndSaysSo)
{
  server().control().FailNext("GetNotebook", 1, grpc::StatusCode::RESOURCE_EXHAUSTED,
                              "Received message larger than max");
  OpenAndWait(passport("standard.xml"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Notebook"));
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Received message larger than max")));
  EXPECT_NE(main_window()->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
  EXPECT_TRUE(slider_of(main_window()->ui->statusbar->position_slider)->isEnabled());
}

TEST_F(ControllerTest, CancelledOpenDialogKeepsTheRecording)
{
  const QString psp = passport("standard.xml");
  OpenAndWait(psp);
  Application::settings_state().lastPspPath = psp;
  const QString title = main_window()->windowTitle();
  next_open_file.clear();
  app->showOpenDlg();
  EXPECT_EQ(open_dialog_start, psp);
  EXPECT_EQ(main_window()->windowTitle(), title);
  EXPECT_EQ(Application::settings_state().lastPspPath, psp);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ControllerTest, CursorReadOutsSurviveAServerThatWentAway)
{
  Ui_MainWindow& ui = *main_window()->ui;
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());

  const auto path = [&] { return label(ui.statusbar, "path"); };
  const auto answered = [&] {
    return test_support::WaitUntil(
        [&] { return path() != QString::fromLatin1(StatusBar::kWaiting); });
  };
  app->onCursorPos(0, 1500, 40);
  EXPECT_EQ(label(ui.statusbar, "coord"), QStringLiteral(" 000.001.500"));
  ASSERT_TRUE(answered());
  EXPECT_FALSE(path().isEmpty());

  server().Stop();
  testing::internal::CaptureStderr();
  app->onCursorPos(0, 2500, 41);
  app->onCursorPos(0, INT_MIN, 42);
  EXPECT_EQ(label(ui.statusbar, "coord"), QStringLiteral("-2147.483.648"));
  EXPECT_EQ(label(ui.statusbar, "delay"), QStringLiteral("42 mks"));
  ASSERT_TRUE(answered());
  EXPECT_EQ(path(), StatusBar::NotRead());
  // Moving the view re-reads its cursor at the new centre, and that read-out reaches the status
  // bar as well.
  app->onPositionChanged(3000);
  ASSERT_TRUE(answered());
  const std::string err = testing::internal::GetCapturedStderr();
  const DrawDataWidget::LastPos& cursor = ui.widget_data_draw->GetLastPos();
  ASSERT_TRUE(cursor.area.has_value());
  EXPECT_EQ(label(ui.statusbar, "coord"), StatusBar::FormatCoord(int(std::lround(cursor.mm))));
  EXPECT_EQ(path(), StatusBar::NotRead());
  EXPECT_NE(err.find("StatusBar::Show: path coordinate"), std::string::npos) << err;

  app->ClosePsp();
  server().Restart();
  OpenAndWait(passport("standard.xml"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_NE(main_window()->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
}

TEST_F(ControllerTest, HandlesTheServerDroppedAreReopenedDuringCursorMoves)
{
  Ui_MainWindow& ui = *main_window()->ui;
  OpenAndWait(passport("standard.xml"));
  server().control().DropAllHandles();
  app->onCursorPos(0, 1234567, 40);
  EXPECT_EQ(label(ui.statusbar, "coord"), QStringLiteral(" 001.234.567"));
  // The request that found its handle dropped reopens the recording and is sent again.
  EXPECT_TRUE(test_support::WaitUntil([&] {
    const QString path = label(ui.statusbar, "path");
    return !path.isEmpty() && path != QString::fromLatin1(StatusBar::kWaiting);
  })) << label(ui.statusbar, "path").toStdString();
}

// The depth read-out calls the depth script inside the status bar's own guard: a script that fails
// when called empties that read-out alone and writes one line naming the read-out.
TEST_F(ControllerTest, AFailingDepthScriptEmptiesTheDepthReadOutAlone)
{
  Ui_MainWindow& ui = *main_window()->ui;
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  const areas::Calc& bands = ui.widget_data_draw->GetAreas();
  const size_t band = first_band_with_channels(bands);
  ASSERT_LT(band, bands.GetAreaCount());
  app->onCursorPos(band, 1500, 40);
  ASSERT_FALSE(label(ui.statusbar, "depth").isEmpty());  // the default script gives a depth

  ScriptManager& scripts = Application::GetScriptManager();
  const std::filesystem::path path = scripts.depth_script_path();
  std::stringstream saved;
  saved << std::ifstream(path).rdbuf();
  std::ofstream(path) << "function GetDepth(ch, d) error('depth broke', 0) end";
  scripts.load();
  testing::internal::CaptureStderr();
  app->onCursorPos(band, 2500, 41);
  const std::string err = testing::internal::GetCapturedStderr();
  std::ofstream(path) << saved.str();
  scripts.load();

  EXPECT_EQ(label(ui.statusbar, "depth"), QString());
  EXPECT_NE(err.find("StatusBar::Show: depth: get_depth::Script error: depth broke\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(label(ui.statusbar, "coord"), QStringLiteral(" 000.002.500"));
  EXPECT_EQ(label(ui.statusbar, "delay"), QStringLiteral("41 mks"));
  EXPECT_TRUE(boxes.empty());
}

// A cursor move refills the read-outs whose inputs moved and no others: the path coordinate is
// asked for only where the coordinate moved, yet every read-out shows what its inputs give, also
// after a move back, a new depth script or a reopened recording at the same place.
TEST_F(ControllerTest, ACursorMoveAsksOnlyForWhatMoved)
{
  Ui_MainWindow& ui = *main_window()->ui;
  ScriptManager& scripts = Application::GetScriptManager();
  const std::filesystem::path script = scripts.depth_script_path();
  std::stringstream saved;
  saved << std::ifstream(script).rdbuf();
  const auto use_script = [&](const std::string& text) {
    std::ofstream(script) << text;
    scripts.load();
  };
  // The user's script comes back however the case ends.
  const std::shared_ptr<void> restore(nullptr, [&](void*) { use_script(saved.str()); });
  use_script("function GetDepth(ch, d) return d * 2 end");

  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  const areas::Calc& bands = ui.widget_data_draw->GetAreas();
  const size_t band = first_band_with_channels(bands);
  ASSERT_LT(band, bands.GetAreaCount());
  const auto path_requests = [&] { return server().control().Calls("GetPathCoord"); };
  // The view writes the path at its ends with requests of its own: it is not drawn here.
  DrawDataWidget* view = ui.widget_data_draw;
  view->setUpdatesEnabled(false);
  const std::shared_ptr<void> draw_again(nullptr, [&](void*) { view->setUpdatesEnabled(true); });
  // The path read-out fills in when the server's answer comes.
  const auto answered = [&] {
    return test_support::WaitUntil(
        [&] { return label(ui.statusbar, "path") != QString::fromLatin1(StatusBar::kWaiting); });
  };
  const auto read_outs = [&] {
    QStringList texts;
    for (const char* name : {"path", "side", "delay", "depth", "coord"})
      texts << label(ui.statusbar, name);
    return texts.join(QStringLiteral("|"));
  };

  // No path request of the opening's is on its way when the count starts: one still on its way
  // would be counted when the server takes it.
  const auto settled = [&] {
    return test_support::WaitUntil(
        [&] { return !view->path_query().asking() && !ui.statusbar->path_query().asking(); });
  };
  ASSERT_TRUE(answered());
  ASSERT_TRUE(settled());
  server().control().ResetCounters();
  app->onCursorPos(band, 1500, 40);
  ASSERT_TRUE(answered());
  EXPECT_EQ(path_requests(), 1);
  const QString path = label(ui.statusbar, "path");
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(label(ui.statusbar, "depth"), QStringLiteral("80 mm"));
  const QString side = label(ui.statusbar, "side");
  ASSERT_FALSE(side.isEmpty());

  // Only the delay moved.
  app->onCursorPos(band, 1500, 41);
  EXPECT_EQ(path_requests(), 1);
  EXPECT_EQ(read_outs(), QStringList({path, side, QStringLiteral("41 mks"), QStringLiteral("82 mm"),
                                      QStringLiteral(" 000.001.500")})
                             .join(QStringLiteral("|")));
  const QString at_1500 = read_outs();

  // Away and back: asked again each time, and the read-outs are those of the first visit.
  app->onCursorPos(band, 2500, 41);
  EXPECT_EQ(label(ui.statusbar, "coord"), QStringLiteral(" 000.002.500"));
  ASSERT_TRUE(answered());
  EXPECT_EQ(path_requests(), 2);
  app->onCursorPos(band, 1500, 41);
  ASSERT_TRUE(answered());
  EXPECT_EQ(path_requests(), 3);
  EXPECT_EQ(read_outs(), at_1500);

  // A new depth script at the same place gives its own depth.
  use_script("function GetDepth(ch, d) return d * 3 end");
  app->onCursorPos(band, 1500, 41);
  EXPECT_EQ(label(ui.statusbar, "depth"), QStringLiteral("123 mm"));
  use_script("function GetDepth(ch, d) return d * 2 end");
  app->onCursorPos(band, 1500, 41);
  EXPECT_EQ(read_outs(), at_1500);

  // A new language words every read-out anew, the depth that is now none included.
  class UpperCaseWords : public QTranslator
  {
  public:
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
      return QString::fromLatin1(source).toUpper();
    }
  } upper;
  use_script("function GetDepth(ch, d) return nil end");
  QCoreApplication::installTranslator(&upper);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  app->onCursorPos(band, 1500, 41);
  ASSERT_TRUE(answered());
  QCoreApplication::removeTranslator(&upper);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(label(ui.statusbar, "delay"), QStringLiteral("41 MKS"));
  EXPECT_EQ(label(ui.statusbar, "side"), side.toUpper());
  EXPECT_EQ(label(ui.statusbar, "depth"), QString());
  EXPECT_EQ(path_requests(), 4) << "the path's words are made anew";
  use_script("function GetDepth(ch, d) return d * 2 end");

  // Closing empties the read-outs; the same place in the recording opened again (its data may
  // come to the same address) is asked for.
  app->ClosePsp();
  EXPECT_EQ(read_outs(), QStringLiteral("||||"));
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(settled());
  server().control().ResetCounters();
  app->onCursorPos(band, 1500, 41);
  ASSERT_TRUE(answered());
  EXPECT_EQ(path_requests(), 1);
  EXPECT_EQ(read_outs(), at_1500);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ControllerTest, CursorWithoutRecordingClearsTheStatusBar)
{
  Ui_MainWindow& ui = *main_window()->ui;
  OpenAndWait(passport("standard.xml"));
  app->onCursorPos(0, 1500, 40);
  ASSERT_FALSE(label(ui.statusbar, "coord").isEmpty());
  app->ClosePsp();
  app->onCursorPos(0, 1500, 40);
  for (const char* name : {"path", "side", "speed", "delay", "depth", "coord", "bits"})
    EXPECT_EQ(label(ui.statusbar, name), QString()) << name;
}

// Close empties the read-outs at once, the cursor not moved, and gives the slider back the room
// they kept for the closed recording: its width before the opening, as every read-out's.
TEST_F(ControllerTest, CloseEmptiesTheReadOutsAndGivesTheSliderItsRoomBack)
{
  Ui_MainWindow& ui = *main_window()->ui;
  const QSize before = main_window()->size();
  main_window()->resize(1000, 600);
  ASSERT_TRUE(test_support::WaitUntil([&] { return main_window()->width() == 1000; }));
  const char* names[] = {"path", "side", "speed", "delay", "depth", "coord", "bits"};
  const auto widths = [&] {
    ui.statusbar->layout()->activate();
    std::vector<int> out{ui.statusbar->position_slider->width()};
    for (const char* name : names)
      out.push_back(ui.statusbar->findChild<ReadOutLabel*>(QString::fromLatin1(name))->width());
    return out;
  };
  const std::vector<int> closed = widths();

  OpenAndWait(passport("standard.xml"));
  ASSERT_NE(ui.widget_data_draw->recording(), nullptr);
  app->onCursorPos(first_band_with_channels(ui.widget_data_draw->GetAreas()), 1500, 40);
  ASSERT_FALSE(label(ui.statusbar, "coord").isEmpty());
  ASSERT_FALSE(label(ui.statusbar, "delay").isEmpty());
  ASSERT_LT(widths().front(), closed.front()) << "the read-outs took no room";

  ui.actionClose->trigger();
  for (const char* name : names)
    EXPECT_EQ(label(ui.statusbar, name), QString()) << name;
  EXPECT_EQ(widths(), closed);
  // The window stores its size when it closes: the tests after this one start as before.
  main_window()->resize(before);
  EXPECT_TRUE(test_support::WaitUntil([&] { return main_window()->size() == before; }));
}

// The opening's notice names its file at the first start's size (notice_checks.h).
TEST_F(ControllerTest, TheOpeningNoticeNamesItsFileAndTheNoticesShowTheirToolTips)
{
  OpenAndWait(passport("standard.xml"));
  ExpectTheOpeningNoticeNamesItsFile(main_window(), QStringLiteral("Close stops the opening."));
}

TEST_F(ControllerTest, ShiftActionsFormTheShiftMode)
{
  Ui_MainWindow& ui = *main_window()->ui;
  struct Case
  {
    int start;
    QAction* trigger;
    int mode;
  };
  const Case cases[] = {
      {2, ui.actionShift, 1},      {6, ui.actionShift, 5},      {1, ui.actionShiftAlt, 2},
      {5, ui.actionShiftAlt, 6},   {1, ui.actionShift, 0},      {6, ui.actionShiftAlt, 4},
      {0, ui.actionShiftGroup, 4}, {3, ui.actionShiftGroup, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.trigger->objectName().toStdString());
    app->setShiftMode(c.start);
    c.trigger->trigger();
    EXPECT_EQ(app->getShiftMode(), c.mode);
    EXPECT_EQ(Application::settings_state().shift_mode, c.mode);
  }
}

TEST_F(ControllerTest, OrientationTogglesTextsWithoutARecording)
{
  QAction* action = main_window()->ui->actionOrientation;
  action->trigger();
  EXPECT_EQ(action->text(), QStringLiteral("Boiler"));
  EXPECT_EQ(action->toolTip(), QStringLiteral("Wagon orientation: Boiler"));
  action->trigger();
  EXPECT_EQ(action->text(), QStringLiteral("Generator"));
  EXPECT_EQ(action->toolTip(), QStringLiteral("Wagon orientation: Generator"));
}

TEST_F(ControllerTest, DroppedPassportOpensAfterTheDropReturns)
{
  MainWindow* window = main_window();
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(passport("standard.xml")),
                 QUrl::fromLocalFile(passport("long_20km.xml"))});
  // Qt hands a drop only to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
  // The opening runs on a thread of its own: the title comes with its end.
  const data_server::Passport info = data_server::LoadPassport(server().passport("standard.xml"));
  const QString opened = QStringLiteral("Quorvex 0.3.0.1: ") + QString::fromStdString(info.name);
  EXPECT_TRUE(test_support::WaitUntil([&] { return window->windowTitle() == opened; }))
      << window->windowTitle().toStdString();
  delete mime;

  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/a.xml"))});
  QDragEnterEvent web_enter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &web_enter);
  EXPECT_TRUE(web_enter.isAccepted());
  QDropEvent web_drop(QPointF(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &web_drop);
  // A drop of no local file opens nothing: the recording open is closed, once the drop returned.
  EXPECT_EQ(window->windowTitle(), opened);
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return window->windowTitle() == QStringLiteral("Quorvex 0.3.0.1");
  })) << window->windowTitle().toStdString();
  EXPECT_FALSE(app->opening());
  EXPECT_TRUE(boxes.empty());
}

// The user's Close waits for the box that tells a shift file that cannot be written, but only
// once the close is done: the box's event loop lets queued calls in, which must find the recording
// closed, not half closed.
TEST_F(ControllerTest, AnUnwritableShiftFileIsToldOnceTheCloseIsDone)
{
  const QString psp = passport("standard.xml");
  OpenAndWait(psp);
  ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  const UnwritableShiftFile unwritable(psp);
  MainWindow* window = main_window();
  bool closed_at_the_box = false;
  answers.warning = [&](QWidget*, const QString& title, const QString& text) {
    closed_at_the_box = window->ui->widget_data_draw->recording() == nullptr &&
                        window->windowTitle() == QStringLiteral("Quorvex 0.3.0.1");
    boxes.push_back({title, text});
  };
  app->ClosePsp();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Can not write the shift file ")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(closed_at_the_box);
}

// A drop comes as a queued call, whose handler runs no event loop of its own: a shift file that
// cannot be written as the drop closes the recording open is told without waiting, so no other
// queued call comes in under the close.
TEST_F(ControllerTest, ADropOntoARecordingWhoseShiftFileCannotBeWrittenTellsItWithoutWaiting)
{
  const QString psp = passport("standard.xml");
  OpenAndWait(psp);
  ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  std::optional<UnwritableShiftFile> unwritable(psp);
  std::vector<Box> told;
  answers.tell = [&](utils::Dialogs::Box, QWidget*, const QString& title, const QString& text) {
    told.push_back({title, text});
  };

  MainWindow* window = main_window();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(passport("long_20km.xml"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  const data_server::Passport dropped =
      data_server::LoadPassport(server().passport("long_20km.xml"));
  const QString opened = QStringLiteral("Quorvex 0.3.0.1: ") + QString::fromStdString(dropped.name);
  EXPECT_TRUE(test_support::WaitUntil([&] { return window->windowTitle() == opened; }))
      << window->windowTitle().toStdString();
  unwritable.reset();

  EXPECT_TRUE(boxes.empty()) << "waited for: " << boxes.front().text.toStdString();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].title, QStringLiteral("Error"));
  EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("Can not write the shift file ")))
      << told[0].text.toStdString();
}

// An opening whose thread has made the recording, its end still queued, when the user closes or
// opens another: too late for the cancel, so the recording comes to the window given up, and is
// closed on the server as the window's own are, without waiting on the GUI thread (CloseData held
// by the server until the test lets it go).
TEST_F(ControllerTest, AnOpeningThatEndedBeforeCloseOrAnotherOpeningClosesWithoutWaiting)
{
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another opening" : "Close");
    app->OpenPsp(passport("standard.xml"));
    // Its end waits in the queue: the GUI thread runs nothing meanwhile.
    const auto patience = std::chrono::steady_clock::now() + test_support::kPatience;
    while (!app->opening_ended() && std::chrono::steady_clock::now() < patience)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(app->opening_ended());
    server().control().HoldCalls(true, "CloseData");
    const int64_t closes = server().control().Calls("CloseData");
    {
      const test_support::WaitsOnThisThread waits;
      if (another)
        app->OpenPsp(passport("negative_start.xml"));
      else
        app->ClosePsp();
      EXPECT_TRUE(test_support::WaitUntil([&] { return app->openings_given_up() == 0; }));
      EXPECT_TRUE(waits.calls().empty()) << waits.text();
    }
    EXPECT_TRUE(
        test_support::WaitUntil([&] { return server().control().Calls("CloseData") > closes; }));
    server().control().HoldCalls(false);
    EXPECT_TRUE(test_support::WaitUntil([&] { return !app->opening(); }));
    app->ClosePsp();
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ControllerTest, DestroyingWithARecordingOpenDetachesTheViewsFirst)
{
  Ui_MainWindow& ui = *main_window()->ui;
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(slider_of(ui.statusbar->position_slider)->isEnabled());
  // The recording closes its server handle when it is destroyed; the data view is handed null
  // (and reports its emptied range) while the recording still stands.
  server().control().ResetCounters();
  std::vector<int64_t> closes_when_detached;
  QObject::connect(ui.widget_data_draw, &DrawDataWidget::border_coord_changed,
                   [&] { closes_when_detached.push_back(server().control().Calls("CloseData")); });
  app.reset();
  EXPECT_EQ(closes_when_detached, std::vector<int64_t>{0});
  EXPECT_EQ(server().control().Calls("CloseData"), 1);
  EXPECT_THROW(Application::instance(), std::runtime_error);
}

// Debug messages written while it lives.
class DebugLog
{
public:
  DebugLog()
  {
    s_lines = &m_lines;
    m_previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          if (type == QtDebugMsg)
            s_lines->push_back(text);
        });
  }
  ~DebugLog()
  {
    qInstallMessageHandler(m_previous);
    s_lines = nullptr;
  }
  const QStringList& lines() const { return m_lines; }

private:
  static inline QStringList* s_lines = nullptr;
  QStringList m_lines;
  QtMessageHandler m_previous = nullptr;
};

TEST_F(ControllerTest, OpeningLogsThePathAsItStands)
{
  const QString psp = passport("standard.xml");
  DebugLog log;
  OpenAndWait(psp);
  OpenAndWait(QStringLiteral("/no such/\"quoted\" run.xml"));
  boxes.clear();
  EXPECT_TRUE(log.lines().contains(QStringLiteral("open_psp: ") + psp));
  EXPECT_TRUE(log.lines().contains(QStringLiteral("open_psp: /no such/\"quoted\" run.xml")))
      << log.lines().join('\n').toStdString();
}

TEST_F(ControllerTest, ScaleListEditorKeepsItsSizeInTheStateStore)
{
  ScaleWidget* scales = main_window()->scale_widget;
  ASSERT_NE(scales, nullptr);
  QSize shown;
  const auto answer = [&shown](QSize resize_to) {
    QTimer::singleShot(0, [&shown, resize_to] {
      auto* dialog = qobject_cast<ScaleTuneDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The X server's reports of the size the dialog was mapped at come in before it is exposed;
      // one handled after the resize would undo it.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog, test_support::kPatienceMs));
      shown = dialog->size();
      if (resize_to.isValid())
        dialog->resize(resize_to);
      dialog->reject();
    });
  };
  answer(QSize(531, 487));
  scales->showSettings();
  EXPECT_FALSE(Application::settings_state().scale_dlg_geometry.isEmpty());
  // The next opening comes back at the size the user left it.
  answer(QSize());
  scales->showSettings();
  EXPECT_EQ(shown, QSize(531, 487));
}

// Every modal window that the main window's actions open runs through the controller's dialogs,
// so that a test answers each one without a modal loop.
TEST_F(ControllerTest, EveryModalWindowOfTheActionsRunsThroughTheControllersDialogs)
{
  MainWindow* window = main_window();
  Ui_MainWindow& ui = *window->ui;
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  QStringList seen;
  answers.exec = [&](QDialog* dialog) {
    seen << QString::fromLatin1(dialog->metaObject()->className());
    return int(QDialog::Rejected);
  };
  // A window that ran a modal loop of its own would stop the test here: it is closed and named.
  QStringList bypassed;
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&bypassed] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      bypassed << QString::fromLatin1(modal->metaObject()->className());
      modal->close();
    }
  });
  guard.start(100);
  ui.actionAbout->trigger();
  ui.actionEditHotKey->trigger();
  ui.actionEditScriptGetDepth->trigger();
  ui.actionPreferences->trigger();
  ui.actionLanguage->trigger();
  ui.actionTuneShifts->trigger();
  window->scale_widget->showSettings();
  guard.stop();
  EXPECT_EQ(seen, QStringList({"QMessageBox", "settings::HotKeyTuneDlg", "QDialog",
                               "settings::SettingsDialog", "QDialog", "shifts::ShiftTuneDlg",
                               "ScaleTuneDialog"}));
  EXPECT_TRUE(bypassed.isEmpty()) << bypassed.join(' ').toStdString();
  EXPECT_TRUE(boxes.empty());
}

// Quit while the server takes calls and never answers: the window state and both settings files
// are written before the recording is released, and the release ends by its short deadline.
TEST_F(ControllerTest, QuitWithAServerThatStoppedAnsweringWritesTheSettingsFirst)
{
  using namespace std::chrono_literals;
  MainWindow* window = main_window();
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  // Opened under the roomy deadlines; only the release is short.
  Data* data = window->ui->widget_data_draw->recording();
  ASSERT_NE(data, nullptr);
  quorvex_data_lib::Deadlines short_close;
  short_close.close = 20ms;
  data->set_deadlines(short_close);
  {
    QSettings state(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    state.setValue(QStringLiteral("state/main_wnd_splitter_state"), QByteArray("old"));
    QSettings user(settings::app_data_file(QStringLiteral("trelix.ini")), QSettings::IniFormat);
    user.setValue(QStringLiteral("common/proxyPort"), -5);
  }
  const QByteArray splitter = window->ui->data_area_splitter->saveState();

  server().control().ResetCounters();
  // Every call is held unanswered: a release that waited for its answer would hang here.
  server().control().HoldCalls(true);
  window->close();
  // Read before the controller goes: only the close itself may have written them.
  QSettings state(QCoreApplication::organizationName(), QCoreApplication::applicationName());
  const QByteArray stored =
      state.value(QStringLiteral("state/main_wnd_splitter_state")).toByteArray();
  QSettings user(settings::app_data_file(QStringLiteral("trelix.ini")), QSettings::IniFormat);
  const int port = user.value(QStringLiteral("common/proxyPort")).toInt();
  server().control().HoldCalls(false);

  EXPECT_EQ(stored, splitter);
  EXPECT_EQ(port, server().port());
  // The closing was sent without waiting for it: it reaches the server on its own time.
  EXPECT_TRUE(
      test_support::WaitUntil([this] { return server().control().Calls("CloseData") > 0; }));
  EXPECT_EQ(server().control().Calls("CloseData"), 1);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
}

// A --coord at the int32 limits is taken to the recording's nearer end.
TEST_F(ControllerTest, JumpPastTheRecordingStopsAtItsEnds)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  DrawDataWidget* view = main_window()->ui->widget_data_draw;
  auto centre = [view] { return (view->GetCoords().first + view->GetCoords().second) / 2; };
  app->Jump(INT_MAX);
  EXPECT_NEAR(centre(), 2000000.0, 1000.0);
  main_window()->grab();
  app->Jump(INT_MIN);
  EXPECT_NEAR(centre(), 0.0, 1000.0);
  app->ClosePsp();
  app->Jump(INT_MAX);  // no recording: nothing to clamp to, and nothing overflows
  main_window()->grab();
}

// A 12-byte splitter state whose size count is two billion: the program still starts, with the
// splitter's default sizes, and writes a sound state back.
TEST_F(ControllerTest, ADamagedSplitterStateDoesNotStopTheStart)
{
  app.reset();
  QByteArray blob;
  {
    QDataStream out(&blob, QIODevice::WriteOnly);
    out << quint32(0xff) << quint32(1) << quint32(0x7fffffff);
    QSettings state(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    state.setValue(QStringLiteral("state/main_wnd_splitter_state"), blob);
  }
  ASSERT_NO_THROW(app = std::make_unique<Application>(*qApp, Env()));
  ASSERT_NE(main_window(), nullptr);
  app.reset();
  QSettings state(QCoreApplication::organizationName(), QCoreApplication::applicationName());
  EXPECT_NE(state.value(QStringLiteral("state/main_wnd_splitter_state")).toByteArray(), blob);
}

// A plain file stands where the per-user data folder belongs, for one test.
class BlockedDataFolder
{
public:
  BlockedDataFolder()
  {
    m_root = std::filesystem::path(*m_data_home.saved()).parent_path() / "blocked";
    std::filesystem::create_directories(m_root / "Kestrin");
    std::ofstream(m_root / "Kestrin" / "Quorvex") << "not a folder";
    m_data_home.set(m_root.string());
  }
  ~BlockedDataFolder() { std::filesystem::remove_all(m_root); }

private:
  test_support::ScopedEnv m_data_home{"XDG_DATA_HOME"};
  std::filesystem::path m_root;
};

TEST(ControllerStart, UnwritableScriptFolderShowsOneBoxAndStartsWithoutDepths)
{
  BlockedDataFolder blocked;
  std::vector<std::pair<QString, QString>> boxes;
  ApplicationEnv env;
  env.dialogs.warning = [&](QWidget*, const QString& title, const QString& text) {
    boxes.emplace_back(title, text);
  };
  {
    Application app(*qApp, env);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("ScriptManager Error"));
    EXPECT_FALSE(boxes[0].second.isEmpty());
    EXPECT_EQ(Application::instance(), &app);
    data::Channel channel;
    EXPECT_EQ(Application::GetScriptManager().GetDepth(channel, 40), std::nullopt);
  }
  EXPECT_THROW(Application::instance(), std::runtime_error);
}

TEST(ControllerStart, FailedStartUpShowsOneErrorBoxAndGivesNoController)
{
  BlockedDataFolder blocked;
  std::vector<std::pair<QString, QString>> boxes;
  ApplicationEnv env;
  env.dialogs.warning = [&](QWidget*, const QString& title, const QString& text) {
    // The script manager's box is where a test can make the construction throw part-way.
    if (title == QStringLiteral("ScriptManager Error"))
      throw std::runtime_error(text.toStdString());
    boxes.emplace_back(title, text);
  };
  testing::internal::CaptureStderr();
  const std::unique_ptr<Application> app = Application::Create(*qApp, env);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(app, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, QStringLiteral("Error"));
  ASSERT_FALSE(boxes[0].second.isEmpty());
  EXPECT_NE(err.find("Application: " + boxes[0].second.toStdString()), std::string::npos) << err;
  EXPECT_THROW(Application::instance(), std::runtime_error);
}

TEST(ControllerStart, FailedConstructionUnregistersAndLeavesNothingBehind)
{
  // The warning box of the failed script load is the one place a test can make the
  // construction throw part-way.
  BlockedDataFolder blocked;
  ApplicationEnv env;
  env.dialogs.warning = [](QWidget*, const QString&, const QString& text) {
    throw std::runtime_error(text.toStdString());
  };
  EXPECT_THROW(Application app(*qApp, env), std::exception);
  EXPECT_THROW(Application::instance(), std::runtime_error);
  EXPECT_THROW(Application::settings_user(), std::runtime_error);
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<MainWindow*>(widget), nullptr);
}

// The language dialog stores the choice for the next start and retranslates nothing now.
TEST_F(ControllerTest, LanguageDialogStoresTheChoiceForTheNextStart)
{
  Ui_MainWindow& ui = *main_window()->ui;
  const QString before = ui.actionTuneShifts->text();
  Application::settings_state().language.clear();
  int notices = 0;
  answers.information = [&](QWidget*, const QString&, const QString&) { ++notices; };
  answers.exec = [](QDialog* dialog) {
    for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
      if (button->objectName() == "ru_RU")
        button->click();
    return int(QDialog::Accepted);
  };
  ASSERT_TRUE(ui.actionLanguage->isEnabled());
  ui.actionLanguage->trigger();
  EXPECT_EQ(Application::settings_state().language, "ru_RU");
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(ui.actionTuneShifts->text(), before);
  // Later controllers of this binary start in the system language again.
  Application::settings_state().language.clear();
}

// A stored language that is not a built-in name is dropped at start: it is not written back as it
// came, whatever its length.
TEST_F(ControllerTest, AStoredLanguageThatIsNoBuiltInNameIsNotWrittenBack)
{
  const auto write_stored = [](const QString& value) {
    QSettings store(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    store.setValue("state/language", value);
  };
  const auto read_stored = [] {
    QSettings store(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return store.value("state/language").toString();
  };
  const QString values[] = {QString(200000, QLatin1Char('a')),
                            "ru_RU" + QString("_x").repeated(100000), "ru_UA", "../ru_RU", "ru_RU"};
  for (const QString& stored : values) {
    SCOPED_TRACE(stored.left(24).toStdString());
    const bool built_in = stored == "ru_RU";
    app.reset();
    write_stored(stored);
    app = std::make_unique<Application>(*qApp, Env());
    EXPECT_EQ(Application::settings_state().language, built_in ? stored : QString());
    app.reset();
    EXPECT_EQ(read_stored(), built_in ? stored : QString());
  }
  // Later controllers of this binary start in the system language again.
  write_stored(QString());
}

// Preferences preview their drawing changes in the data view; Cancel takes the preview back.
TEST_F(ControllerTest, PreferencesPreviewInTheViewAndCancelRestoresIt)
{
  Ui_MainWindow& ui = *main_window()->ui;
  DrawDataWidget* view = ui.widget_data_draw;
  const double stored = Application::settings_user().drawParameters().color_factor;
  double previewed = 0;
  answers.exec = [&](QDialog* dialog) {
    auto* factor = dialog->findChild<QDoubleSpinBox*>("spn_clr_factor");
    EXPECT_NE(factor, nullptr);
    if (factor)
      factor->stepUp();
    previewed = view->GetDrawParams().color_factor;
    dialog->reject();
    return int(QDialog::Rejected);
  };
  ASSERT_TRUE(ui.actionPreferences->isEnabled());
  ui.actionPreferences->trigger();
  EXPECT_DOUBLE_EQ(previewed, stored + 0.1);
  EXPECT_DOUBLE_EQ(view->GetDrawParams().color_factor, stored);
}

// The user aims at a place with the position slider while the cursor has crossed the recording:
// the slider must be where it was, as wide as it was, from the opening on. The read-outs beside
// it never narrow; had one widened under the cursor (a longer path coordinate, a deeper depth),
// the slider would have moved and narrowed under the pointer. The mouse crosses the whole
// recording page by page, a metre a step, through every row of the view in turn, and stops at
// each place where the path coordinate is farthest from its kilometre post (its longest texts,
// found every 10 cm beforehand).
TEST_F(ControllerTest, ThePositionSliderStaysStillWhileTheCursorCrossesTheRecording)
{
  MainWindow* window = main_window();
  Ui_MainWindow& ui = *window->ui;
  // A window as wide as a user's; the next cases of this binary start from the size stored when
  // the controller goes, so it is left as it was found.
  const QSize found = window->size();
  const std::shared_ptr<void> restore(nullptr, [&](void*) { window->resize(found); });
  window->resize(1600, 900);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test_support::kPatienceMs));
  const QString psp = passport("standard.xml");
  OpenAndWait(psp);
  ASSERT_TRUE(boxes.empty());
  settle();
  DataPositionWidget* slider = ui.statusbar->position_slider;
  const auto geometry = [&] { return QRect(slider->mapTo(window, QPoint(0, 0)), slider->size()); };
  QRect opened = geometry();
  ASSERT_GT(opened.width(), 100);

  // Per kilometre, the coordinate of its longest metres.
  std::map<int32_t, std::pair<int32_t, int32_t>> farthest;
  {
    Data probe(psp.toStdString(), server().port(), server().host());
    std::vector<int32_t> coords;
    for (int32_t mm = slider->minimum(); mm <= slider->maximum(); mm += 100)
      coords.push_back(mm);
    const auto paths = probe.GetPathCoords(coords);
    for (size_t i = 0; i < coords.size(); ++i)
      if (paths[i] &&
          (!farthest.count(paths[i]->km) || farthest[paths[i]->km].first < paths[i]->mm))
        farthest[paths[i]->km] = {paths[i]->mm, coords[i]};
  }
  ASSERT_GE(farthest.size(), 2u);

  DrawDataWidget* view = ui.widget_data_draw;
  const auto [left, right] = view->GetCoords();
  const double span = right - left;
  const int steps = int(std::ceil(span / 1000.0));
  ASSERT_GT(steps, 1);
  // A stride through the rows that comes back to the first only after all of them.
  int stride = view->height() / 3;
  while (std::gcd(stride, view->height()) != 1)
    ++stride;
  int y = 0;
  int moves = 0;
  const auto move_to = [&](int x) {
    // Straight to the view, as the window would hand it on, without a repaint per move: the
    // cursor's place comes from the view's coordinates, not from its tiles.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    y = (y + stride) % view->height();
    ++moves;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect now = geometry();
    if (now == opened)
      return true;
    QStringList texts;
    for (const char* name : {"path", "side", "delay", "depth", "coord"})
      texts << label(ui.statusbar, name);
    ADD_FAILURE() << "after " << moves << " moves the slider went from x " << opened.x()
                  << ", width " << opened.width() << " to x " << now.x() << ", width "
                  << now.width() << " beside " << texts.join(QStringLiteral("|")).toStdString();
    return false;
  };
  for (double centre = slider->minimum() + span / 2; centre - span / 2 <= slider->maximum();
       centre += span) {
    app->Jump(int(std::lround(centre)));
    for (int step = 0; step < steps; ++step)
      if (!move_to(step * (view->width() - 1) / (steps - 1)))
        return;
  }
  EXPECT_GE(std::lround(view->GetCoords().second), slider->maximum()) << "the far end was passed";
  // The path comes from the server after the move; the slider stays when it does.
  const auto path_shown = [&] {
    return test_support::WaitUntil(
        [&] { return label(ui.statusbar, "path") != QString::fromLatin1(StatusBar::kWaiting); });
  };
  const auto still = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(geometry(), opened) << label(ui.statusbar, "path").toStdString() << " | "
                                  << label(ui.statusbar, "depth").toStdString();
    return geometry() == opened;
  };
  for (const auto& [km, place] : farthest) {
    SCOPED_TRACE(km);
    app->Jump(place.second);
    if (!move_to(view->width() / 2) || !path_shown() || !still())
      return;
    EXPECT_TRUE(label(ui.statusbar, "path").startsWith(QString::number(km) + " "))
        << label(ui.statusbar, "path").toStdString();
  }

  // A depth script edited and saved while the recording is open gives longer depths (a thousand
  // times the delay): the read-outs take their room again when it is saved (the slider may move
  // then, once, while the user is in the editor), and the slider stays while the cursor crosses
  // the bands at every delay.
  const std::filesystem::path script = Application::GetScriptManager().depth_script_path();
  std::stringstream saved;
  saved << std::ifstream(script).rdbuf();
  const std::shared_ptr<void> put_back(nullptr, [&](void*) {
    std::ofstream(script) << saved.str();
    Application::GetScriptManager().load();
  });
  answers.question = [](QWidget*, const QString&, const QString&) { return true; };
  answers.exec = [](QDialog* dialog) {
    auto* editor = dialog->findChild<QPlainTextEdit*>(QStringLiteral("editor"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("save"));
    EXPECT_TRUE(editor && save);
    if (editor && save) {
      editor->setPlainText(QStringLiteral("function GetDepth(channel, delay)\n"
                                          "  return delay * 1000\n"
                                          "end\n"));
      save->click();
    }
    return int(QDialog::Accepted);
  };
  ui.actionEditScriptGetDepth->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  opened = geometry();
  ASSERT_GT(opened.width(), 100);
  const size_t band = first_band_with_channels(view->GetAreas());
  ASSERT_LT(band, view->GetAreas().GetAreaCount());
  const QString shallow = label(ui.statusbar, "depth");
  for (int row = 0; row < view->height(); row += 7) {
    y = row;
    if (!move_to(view->width() / 3))
      return;
  }
  areas::Calc::Bar delays;
  ASSERT_TRUE(view->GetAreas().GetBar(band, &delays));
  const int deepest = std::max(delays.a, delays.b);
  emit view->cursor_position(band, farthest.begin()->second.second, deepest);
  if (!still())
    return;
  EXPECT_TRUE(label(ui.statusbar, "depth").startsWith(QString::number(deepest * 1000) + " "))
      << label(ui.statusbar, "depth").toStdString() << " after " << shallow.toStdString();
  EXPECT_TRUE(boxes.empty());
}
