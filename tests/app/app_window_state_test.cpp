// Every window restores its stored geometry and splitter state through the safe restore: a value
// left damaged in the native store (a crash while writing, a hand edit, another version) opens the
// window as if nothing were stored, instead of stopping the start or placing it nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QAction>
#include <QDataStream>
#include <QSettings>
#include <QSplitter>
#include <QTest>

#include "app/controller_fixture.h"
#include "app/main_window_form.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "draw_widget/draw_data_widget.h"
#include "known_data/known_data_list_dlg.h"
#include "lens/lens_ultrasound.h"
#include "lens/lens_ultrasound_form.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_dlg.h"
#include "settings/hotkey_tune_dlg.h"
#include "preferences/settings_dialog.h"
#include "shift_tune/shift_tune_dlg.h"
#include "show_video/show_video_dlg.h"
#include "widgets/scale_tune_dlg.h"
#include "widgets/scale_widget.h"
#include "support/answer_later.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

// The state keys of every stored window geometry and splitter state.
const char* const kKeys[] = {
    "main_window_geometry",   "main_wnd_splitter_state", "settings_geometry",  "lens_us_geometry",
    "lens_us_splitter_state", "hotkeys_geometry",        "know_data_geometry", "scale_dlg_geometry",
    "shift_tune_geometry",    "notebook_geometry",       "note_rec_geometry",  "video_dlg_geometry",
};

QByteArray words(std::initializer_list<quint32> values)
{
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  for (const quint32 value : values)
    out << value;
  return bytes;
}

// A geometry record (version 3) whose three rectangles are `rect`.
QByteArray geometry(const QRect& rect)
{
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << rect << rect << qint32(0) << quint8(0)
      << quint8(0) << qint32(1920) << rect;
  return bytes;
}

struct Blob
{
  const char* name;
  QByteArray bytes;
};

std::vector<Blob> Blobs()
{
  QByteArray good_geometry = geometry(QRect(100, 100, 640, 480));
  return {
      // The value that made every start end in "Error: std::bad_alloc".
      {"a splitter state claiming 2^31 sizes",
       QByteArray("\0\0\0\xff\0\0\0\x1\x7f\xff\xff\xff", 12)},
      {"a splitter state with giant sizes",
       words({0xff, 1, 2, 0x7fffffff, 0x7fffffff, 1, 0, 2, 1})},
      {"a geometry cut short", good_geometry.left(20)},
      {"a giant window centred on the screen",
       geometry(QRect(-8'000'000, -8'000'000, 16'000'000, 16'000'000))},
      {"a window of no size", geometry(QRect(300, 300, 0, 0))},
      {"garbage", QByteArray(300, '\xa5')},
      {"text", QByteArray("@ByteArray(nothing)")},
  };
}

// The sizes each window opens with.
using Shapes = std::map<std::string, QSize>;

class WindowStateTest : public ControllerTest
{
protected:
  // Starts the controller again over a native store in which every window key holds `value`
  // (is absent when none).
  void Restart(const std::optional<QByteArray>& value)
  {
    app.reset();
    {
      QSettings native(QCoreApplication::organizationName(), QCoreApplication::applicationName());
      native.beginGroup("state");
      for (const char* key : kKeys) {
        if (value)
          native.setValue(key, *value);
        else
          native.remove(key);
      }
    }
    Start();
  }
  // Starts the controller over the store as it is, talking to the suite's server.
  void Start()
  {
    app = std::make_unique<Application>(*qApp, Env());
    GeneralProperties& general = Application::settings_user().generalProperties();
    general.proxyHost = QString::fromStdString(server().host());
    general.proxyPort = server().port();
  }

  // Opens every window once and notes its size (and the splitters' shares).
  Shapes Observe()
  {
    Shapes shapes;
    MainWindow* window = main_window();
    Ui_MainWindow& ui = *window->ui;
    shapes["main window"] = window->size();
    const QList<int> split = ui.data_area_splitter->sizes();
    shapes["main splitter"] = QSize(split.value(0), split.value(1));

    auto* lens = window->findChild<lens::LensUltrasoundDlg*>();
    shapes["lens"] = lens->size();
    ui.actionShowLensUS->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(lens, test_support::kPatienceMs));
    const QList<int> panes = lens->form().main_splitter->sizes();
    shapes["lens panes"] = QSize(panes.value(0), panes.value(1));
    ui.actionShowLensUS->trigger();

    shapes["video"] = window->findChild<show_video::ShowVideoDlg*>()->size();
    shapes["notebook"] = window->findChild<notebook::NotebookDlg*>()->size();

    ui.actionKnownDataList->trigger();
    auto* known = window->findChild<KnownDataListDlg*>();
    shapes["known data"] = known ? known->size() : QSize();
    if (known)
      known->close();

    // The modal ones, as they are about to run.
    answers.exec = [&](QDialog* dialog) {
      if (qobject_cast<settings::SettingsDialog*>(dialog))
        shapes["preferences"] = dialog->size();
      else if (qobject_cast<shifts::ShiftTuneDlg*>(dialog))
        shapes["shift tuning"] = dialog->size();
      else if (qobject_cast<ScaleTuneDialog*>(dialog))
        shapes["scale list"] = dialog->size();
      return int(QDialog::Rejected);
    };
    // The record editor, shown without a modal loop, answered later.
    answers.open = test_support::AnswerLater([&](QDialog* dialog) {
      if (qobject_cast<notebook::NoteRecDlg*>(dialog))
        shapes["record editor"] = dialog->size();
      return int(QDialog::Rejected);
    });
    ui.actionPreferences->trigger();
    window->scale_widget->showSettings();
    {
      settings::HotKeyTuneDlg hotkeys(window, Application::settings_state(), {});
      shapes["shortcuts"] = hotkeys.size();
    }
    OpenAndWait(passport("standard.xml"));
    ui.actionTuneShifts->trigger();
    const areas::Calc& bands = ui.widget_areas->GetAreas();
    for (size_t i = 0; i < bands.GetAreaCount(); ++i)
      if (!bands.GetKeys(i).empty()) {
        app->onAddNoteRec(i, 5000);
        // The editor opens when the path coordinate comes.
        auto* notebook = window->findChild<notebook::NotebookDlg*>();
        EXPECT_TRUE(
            test_support::WaitUntil([&] { return !notebook->adding() && !notebook->editor(); }));
        break;
      }
    app->ClosePsp();
    return shapes;
  }
};

TEST_F(WindowStateTest, DamagedStoredStatesOpenEveryWindowWithItsDefaults)
{
  Restart(std::nullopt);
  const Shapes defaults = Observe();
  ASSERT_EQ(defaults.size(), 12u);
  for (const auto& [name, size] : defaults)
    EXPECT_FALSE(size.isEmpty()) << name;

  for (const Blob& blob : Blobs()) {
    SCOPED_TRACE(blob.name);
    Restart(blob.bytes);
    EXPECT_EQ(Observe(), defaults);
    EXPECT_TRUE(boxes.empty());
  }
  // The damaged values do not outlive the next shut-down: real ones are stored over them.
  app.reset();
  QSettings native(QCoreApplication::organizationName(), QCoreApplication::applicationName());
  native.beginGroup("state");
  for (const char* key : {"main_window_geometry", "main_wnd_splitter_state", "lens_us_geometry",
                          "lens_us_splitter_state"})
    EXPECT_NE(native.value(key).toByteArray(), Blobs().back().bytes) << key;
}

// The windows built hidden at start (the lens, the notebook, the video window) and the shift
// tuning dialog, when a run never shows them, leave their stored geometry as it was: a store
// without one keeps none, and the next start shows each centred on the main window instead of at
// the corner of the screen, over the main window's menu and tool bar.
TEST_F(WindowStateTest, WindowsNeverShownInARunKeepTheirStoredGeometry)
{
  const char* const keys[] = {"lens_us_geometry", "lens_us_splitter_state", "notebook_geometry",
                              "video_dlg_geometry", "shift_tune_geometry"};
  const auto stored = [](const char* key) {
    QSettings native(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    native.beginGroup("state");
    return native.value(key).toByteArray();
  };
  const auto shift_tuning = [this](const std::function<void(QDialog&)>& run) {
    answers.exec = [run](QDialog* dialog) {
      if (qobject_cast<shifts::ShiftTuneDlg*>(dialog))
        run(*dialog);
      return int(QDialog::Rejected);
    };
    OpenAndWait(passport("standard.xml"));
    main_window()->ui->actionTuneShifts->trigger();
    app->ClosePsp();
  };

  // A first run that shows none of them (the shift tuning dialog is built and not shown).
  Restart(std::nullopt);
  int built = 0;
  shift_tuning([&built](QDialog&) { ++built; });
  ASSERT_EQ(built, 1);
  app.reset();
  for (const char* key : keys)
    EXPECT_TRUE(stored(key).isEmpty()) << key << " was stored by a run that never showed it";

  // The next start shows each centred on the main window.
  Start();
  MainWindow* window = main_window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test_support::kPatienceMs));
  // Away from the corner, so that a window placed there is far from its centre.
  window->setGeometry(400, 250, 1200, 700);
  ASSERT_TRUE(test_support::WaitUntil([window] { return window->x() >= 300; }));
  const auto centred = [window](QWidget& shown, const char* name) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown, test_support::kPatienceMs)) << name;
    // Qt allows for a frame it guesses (up to 10 pixels across and 40 down), and a window
    // manager's frames differ again.
    const QPoint off = shown.frameGeometry().center() - window->frameGeometry().center();
    EXPECT_TRUE(std::abs(off.x()) <= 60 && std::abs(off.y()) <= 60)
        << name << " at " << shown.x() << "," << shown.y() << " off the main window's centre by "
        << off.x() << "," << off.y();
  };
  Ui_MainWindow& ui = *window->ui;
  ui.actionShowLensUS->trigger();
  centred(*window->findChild<lens::LensUltrasoundDlg*>(), "lens");
  ui.actionShowNotebook->trigger();
  centred(*window->findChild<notebook::NotebookDlg*>(), "notebook");
  ui.actionShowVideo->trigger();
  centred(*window->findChild<show_video::ShowVideoDlg*>(), "video");
  built = 0;
  shift_tuning([&](QDialog& dialog) {
    ++built;
    dialog.show();
    centred(dialog, "shift tuning");
    dialog.hide();
  });
  EXPECT_EQ(built, 1);
  // Shown now, so stored at the end of this run.
  app.reset();
  for (const char* key : keys)
    EXPECT_FALSE(stored(key).isEmpty()) << key;

  // A stored geometry outlives a run that does not show its window, byte for byte.
  std::map<std::string, QByteArray> before;
  for (const char* key : keys)
    before[key] = stored(key);
  Start();
  shift_tuning([](QDialog&) {});
  app.reset();
  for (const char* key : keys)
    EXPECT_EQ(stored(key), before[key]) << key;
}

}  // namespace
