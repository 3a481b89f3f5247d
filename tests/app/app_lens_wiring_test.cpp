#include <functional>
#include <ostream>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QSettings>
#include <QSplitter>
#include <QTest>

#include "app/controller_fixture.h"
#include "app/main_window_form.h"
#include "areas/calc.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_data_lens_widget.h"
#include "draw_widget/draw_data_widget_param.h"
#include "lens/channel_filter_widget.h"
#include "lens/lens_ultrasound.h"
#include "lens/lens_ultrasound_form.h"
#include "notebook/notebook_dlg.h"
#include "settings/settings.h"
#include "show_video/show_video_dlg.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/data_processing_mode_widget.h"
#include "app/x11_window.h"
#include "support/patience.h"
#include "support/wait_until.h"

// A place in a failure message as (x,y) WxH rather than its bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& rect, std::ostream* os)
{
  *os << "(" << rect.x() << "," << rect.y() << ") " << rect.width() << "x" << rect.height();
}
QT_END_NAMESPACE

namespace {

lens::LensUltrasoundDlg* lens_window(MainWindow* window)
{
  return window->findChild<lens::LensUltrasoundDlg*>();
}

// Moves the main cursor into the middle of the second band that holds channels (to the middle
// of the view when there is none).
void point_at_band(DrawDataWidget& view)
{
  const auto& calc = view.GetAreas();
  int y = view.height() / 2;
  int seen = 0;
  for (size_t i = 0; i < calc.GetAreaCount(); ++i)
    if (!calc.IsCoordBar(i) && !calc.GetKeys(i).empty())
      if (const auto bar = calc.GetBar(i, nullptr); bar && ++seen == 2) {
        y = (bar->a + bar->b) / 2 / std::max(1, view.devicePixelRatio());
        break;
      }
  QWidget* top = view.window();
  const QPoint at = view.mapTo(top, QPoint(view.width() / 2, y));
  QTest::mouseMove(top->windowHandle(), at + QPoint(1, 1));
  QTest::mouseMove(top->windowHandle(), at);
}

// Forgets the stored values of `keys` in the native store, as on a first run; the controller must
// be down.
void forget_state(std::initializer_list<const char*> keys)
{
  QSettings native(QCoreApplication::organizationName(), QCoreApplication::applicationName());
  native.beginGroup("state");
  for (const char* key : keys)
    native.remove(key);
}

// Waits until Qt has the place the X server has for the window of `x11`, one that `wanted`
// accepts, and returns that place; empty when it never came. The first agreement counts: under a
// window manager the place may change again as it frames the window, and the shared wait would
// ask a second time.
QRect agreed_place(
    QWidget& window, X11Window& x11,
    const std::function<bool(const QRect&)>& wanted = [](const QRect&) { return true; })
{
  QRect agreed;
  test_support::WaitUntil([&] {
    const QRect now = x11.Geometry();
    if (agreed.isEmpty() && now == window.geometry() && wanted(now))
      agreed = now;
    return !agreed.isEmpty();
  });
  return agreed;
}

// Shows `window` by its toggle and returns the place it takes (under a window manager, the one
// the window manager chose); `x11` then speaks of this window.
QRect show_by(QAction& toggle, QWidget& window, X11Window& x11)
{
  toggle.trigger();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs));
  x11.Use(window.winId());
  const QRect place = agreed_place(window, x11);
  EXPECT_FALSE(place.isEmpty()) << "Qt and the X server agree on the window's place";
  return place;
}

// Moves and sizes the shown window of `x11` to `rect` as a window manager does, and returns the
// place Qt then has (empty when the window did not move there). A window manager may place the
// window a frame's width off `rect` and may move and size it in two steps: the window counts as
// moved once it has both the new size and a place other than before.
QRect move_by_x11(QWidget& window, X11Window& x11, const QRect& rect)
{
  const QPoint before = x11.Geometry().topLeft();
  if (!x11.MoveResize(rect))
    return {};
  return agreed_place(window, x11, [&](const QRect& now) {
    return now.size() == rect.size() && now.topLeft() != before;
  });
}

TEST_F(ControllerTest, LensWindowIsCreatedHiddenAndFollowsTheRecording)
{
  MainWindow* window = main_window();
  Ui_MainWindow& ui = *window->ui;
  lens::LensUltrasoundDlg* lens = lens_window(window);
  ASSERT_NE(lens, nullptr);
  EXPECT_FALSE(lens->isVisible());
  ASSERT_TRUE(ui.actionShowLensUS->isEnabled());
  ui.actionShowLensUS->trigger();
  EXPECT_TRUE(lens->isVisible());
  ui.actionShowLensUS->trigger();
  EXPECT_FALSE(lens->isVisible());
  ui.actionShowLensUS->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(lens, test_support::kPatienceMs));

  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  DrawDataWidget& view = *ui.widget_data_draw;
  view.SetCoord(view.GetLastPos().mm + 3000);
  point_at_band(view);
  lens::ChannelFilterWidget& row = *lens->form().channels_filter;
  EXPECT_FALSE(row.boxes().empty());
  DrawDataLensWidget& lens_view = *lens->form().draw_bscan;
  EXPECT_EQ(lens_view.GetAreas().GetKeys(0).empty(), false);

  // Mode, threshold and visible channels reach the lens view.
  window->data_processing_mode_widget->SetMode(3);
  EXPECT_EQ(lens_view.GetProcessingParam().mode, 3);
  window->ampl_filter_widget->Action(AmplFilterWidget::Prev);
  EXPECT_EQ(lens_view.GetProcessingParam().threshold, view.GetProcessingParam().threshold);
  EXPECT_EQ(lens_view.GetWidgetParams().visible_keys, view.GetWidgetParams().visible_keys);

  app->ClosePsp();
  EXPECT_TRUE(row.boxes().empty());
  point_at_band(view);  // no recording: nothing to follow, nothing read
  EXPECT_TRUE(row.boxes().empty());

  // Destroyed with the lens shown and a recording open.
  OpenAndWait(passport("standard.xml"));
  point_at_band(view);
  app.reset();
}

// The quit key pressed while the lens window is the active one ends the program as it does in the
// main window (it went nowhere, and the program stayed open).
TEST_F(ControllerTest, TheQuitKeyInTheLensWindowClosesTheMainWindow)
{
  MainWindow* window = main_window();
  Ui_MainWindow& ui = *window->ui;
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  ui.actionShowLensUS->trigger();
  lens::LensUltrasoundDlg* lens = lens_window(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(lens, test_support::kPatienceMs));
  // Qt's own idea of the active window, whichever window the X server gives the keyboard.
  QApplication::setActiveWindow(lens);
  ASSERT_EQ(QApplication::activeWindow(), lens);
  const QKeySequence quit = ui.actionQuit->shortcut();
  ASSERT_FALSE(quit.isEmpty());

  QTest::keySequence(lens, quit);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->ui->widget_data_draw->recording(), nullptr);  // closed as Quit closes it
}

// However the lens is hidden (tool bar, Ctrl+L, Escape, its title-bar button) or left open at
// Quit, it comes back where the user moved it, with the panes as they were: shown again in the
// same run and at the next start. Each way starts without a stored place, as a first run does,
// and the lens is moved through the X server as a window manager moves it (a dialog the program
// itself never placed is centred on its parent at every show).
TEST_F(ControllerTest, LensComesBackWhereItWasHoweverItWasLeft)
{
  struct Way
  {
    const char* name;
    std::function<void(Ui_MainWindow&, lens::LensUltrasoundDlg&)> leave;
    bool stays_open = false;
  };
  const Way ways[] = {
      {"tool bar",
       [](Ui_MainWindow& ui, lens::LensUltrasoundDlg&) { ui.actionShowLensUS->trigger(); }},
      {"Ctrl+L",
       [](Ui_MainWindow&, lens::LensUltrasoundDlg&) {
         // Active in Qt's eyes, not the X server's: its keyboard focus belongs to whichever test
         // binary took it last.
         MainWindow* window = main_window();
         QApplication::setActiveWindow(window);
         QTest::keyClick(window->windowHandle(), Qt::Key_L, Qt::ControlModifier);
       }},
      {"Escape", [](Ui_MainWindow&,
                    lens::LensUltrasoundDlg& lens) { QTest::keyClick(&lens, Qt::Key_Escape); }},
      {"title-bar button", [](Ui_MainWindow&, lens::LensUltrasoundDlg& lens) { lens.close(); }},
      {"left open at Quit", [](Ui_MainWindow&, lens::LensUltrasoundDlg&) {}, true},
  };
  X11Window x11;
  ASSERT_TRUE(x11.connected());
  const auto show = [&x11](lens::LensUltrasoundDlg& lens) {
    return show_by(*main_window()->ui->actionShowLensUS, lens, x11);
  };
  int n = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ++n;
    app.reset();
    forget_state({"lens_us_geometry", "lens_us_splitter_state"});
    app = std::make_unique<Application>(*qApp, Env());
    lens::LensUltrasoundDlg* lens = lens_window(main_window());
    Ui_MainWindow& ui = *main_window()->ui;
    ASSERT_FALSE(lens->isVisible());
    show(*lens);
    const QRect place =
        move_by_x11(*lens, x11, QRect(200 + 30 * n, 100 + 20 * n, 520 + 10 * n, 640 + 10 * n));
    ASSERT_FALSE(place.isEmpty());
    QSplitter& panes = *lens->form().main_splitter;
    panes.setSizes({400 - 20 * n, 150 + 20 * n});
    const QList<int> sizes = panes.sizes();
    way.leave(ui, *lens);
    EXPECT_EQ(lens->isVisible(), way.stays_open);
    if (!way.stays_open) {
      EXPECT_EQ(show(*lens), place) << "shown again";
      way.leave(ui, *lens);
      ASSERT_FALSE(lens->isVisible());
    }
    app.reset();
    app = std::make_unique<Application>(*qApp, Env());
    lens = lens_window(main_window());
    EXPECT_FALSE(lens->isVisible()) << "created hidden";
    EXPECT_EQ(lens->geometry(), place);
    EXPECT_EQ(show(*lens), place) << "at the next start";
    EXPECT_EQ(lens->form().main_splitter->sizes(), sizes);
    main_window()->ui->actionShowLensUS->trigger();
  }
}

// The other windows kept hidden and shown again by a toggle come back where the user moved them
// too: in the same run and at the next start. As for the lens above, each starts without a stored
// place and is moved through the X server as a window manager moves it.
TEST_F(ControllerTest, ToggledWindowsComeBackWhereTheUserMovedThem)
{
  struct Toggled
  {
    const char* name;
    QAction* Ui_MainWindow::*toggle;
    std::function<QWidget*(MainWindow&)> find;
    const char* state_key;
  };
  const Toggled windows[] = {
      {"notebook", &Ui_MainWindow::actionShowNotebook,
       [](MainWindow& w) { return w.findChild<notebook::NotebookDlg*>(); }, "notebook_geometry"},
      {"video", &Ui_MainWindow::actionShowVideo,
       [](MainWindow& w) { return w.findChild<show_video::ShowVideoDlg*>(); },
       "video_dlg_geometry"},
  };
  X11Window x11;
  ASSERT_TRUE(x11.connected());
  int n = 0;
  for (const Toggled& row : windows) {
    SCOPED_TRACE(row.name);
    ++n;
    app.reset();
    forget_state({row.state_key});
    app = std::make_unique<Application>(*qApp, Env());
    // The toggle of the controller running now.
    const auto toggle = [&row]() -> QAction& { return *(main_window()->ui.get()->*row.toggle); };
    QWidget* window = row.find(*main_window());
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->isVisible());
    show_by(toggle(), *window, x11);
    const QRect place =
        move_by_x11(*window, x11, QRect(260 + 40 * n, 120 + 30 * n, 480 + 20 * n, 360 + 20 * n));
    ASSERT_FALSE(place.isEmpty());
    toggle().trigger();
    ASSERT_FALSE(window->isVisible());
    EXPECT_EQ(show_by(toggle(), *window, x11), place) << "shown again";
    toggle().trigger();
    ASSERT_FALSE(window->isVisible());

    app.reset();
    app = std::make_unique<Application>(*qApp, Env());
    window = row.find(*main_window());
    EXPECT_EQ(show_by(toggle(), *window, x11), place) << "at the next start";
    toggle().trigger();
  }
}

}  // namespace
