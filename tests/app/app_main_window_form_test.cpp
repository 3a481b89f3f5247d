/*
 * Pins down the main window as the user first meets it: its actions, the order of its menus and
 * tool bars, its title and the text format of its labels. Tests run on the controller fixture and
 * read the widgets through main_window() and its ui member. The expected values sit in tables:
 * kActions holds the action properties, and a local table in the menu test holds the menu
 * contents. describe() turns a menu, menu bar or tool bar into a list of strings, so that order,
 * separators and submenus are compared in one step.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>

#include "app/controller_fixture.h"
#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "draw_widget/draw_data_widget.h"

namespace {

// One expected row per action; the flags are compared with the action as it stands when the test
// begins.
struct ActionCase
{
  // Object name, by which the test looks the action up in the window; the other columns mean
  // nothing if it doesn't match.
  const char* name;
  const char* text;
  // Spelled out even where it equals the text, since some differ: actionRailAll reads "Rail All"
  // but its tip is "Show All Rails".
  const char* tool_tip;
  bool checkable;
  // State at start, true for actionRailAll alone; the other checkable actions begin unchecked.
  bool checked;
  // True when the shortcut must also work while another window of the program is active
  // (Qt::ApplicationShortcut), false when it belongs to the main window (Qt::WindowShortcut).
  bool app_wide;
};

// Without a tool tip of its own an action shows its text as tool tip, less a trailing "..."
// (QAction strips it).
const ActionCase kActions[] = {
    {"actionOpen", "Open Local Passport", "Open Local Passport", false, false, false},
    {"actionPreferences", "Preferences", "Preferences", false, false, false},
    {"actionQuit", "Quit", "Quit", false, false, true},
    {"actionAbout", "About", "About", false, false, false},
    {"actionShift", "Shift", "Shift", true, false, false},
    {"actionShiftGroup", "ShiftGroup", "ShiftGroup", true, false, false},
    {"actionShiftAlt", "ShiftAlt", "ShiftAlt", true, false, false},
    {"actionPageNext", "PageNext", "PageNext", false, false, false},
    {"actionPagePrev", "PagePrev", "PagePrev", false, false, false},
    {"actionZoomIn", "ZoomIn", "ZoomIn", false, false, false},
    {"actionZoomOut", "ZoomOut", "ZoomOut", false, false, false},
    {"actionClose", "Close", "Close", false, false, false},
    {"actionShowLensUS", "ShowLensUS", "ShowLensUS", false, false, true},
    {"actionOrientation", "Orientation", "Switch wagon orientation", true, false, false},
    {"actionTuneShifts", "TuneShifts", "TuneShifts", false, false, false},
    {"actionEditScriptGetDepth", "Edit GetDepth Script", "Edit GetDepth Script", false, false,
     false},
    {"actionDataModeRaster", "Raster", "Raster", true, false, true},
    {"actionDataModeFront", "Front", "Front", true, false, true},
    {"actionDataModeMax", "Max", "Max", true, false, true},
    {"actionDataModeAbsMax", "AbsMax", "AbsMax", true, false, true},
    {"actionLanguage", "Language...", "Language", false, false, false},
    {"actionAmplFilterIncrease", "Increase", "Increase", false, false, true},
    {"actionAmplFilterDecrease", "Decrease", "Decrease", false, false, true},
    {"actionAmplFilterReset", "Reset", "Reset", false, false, true},
    {"actionEditHotKey", "Edit HotKey", "Edit HotKey", false, false, false},
    {"actionRailAll", "Rail All", "Show All Rails", true, true, true},
    {"actionRailLeft", "Rail Left", "Show Left Rail", true, false, true},
    {"actionRailRight", "Rail Right", "Show Right Rail", true, false, true},
    {"actionTrendAll", "Trend All", "Trend All", true, false, true},
    {"actionTrendForward", "Trend Forward", "Trend Forward", true, false, true},
    {"actionTrendBackward", "Trend Backward", "Trend Backward", true, false, true},
    {"actionKnownDataList", "Known Data List", "Known Data List", false, false, false},
    {"actionShowNotebook", "ShowNotebook", "ShowNotebook", false, false, false},
    {"actionShowVideo", "ShowVideo", "ShowVideo", false, false, true},
};

// A menu or tool bar as a list of entries: action object names, "-" for a separator, ">" and the
// object name for a submenu, "[Class]" for an embedded widget.
QStringList describe(QWidget* owner, const QList<QAction*>& actions)
{
  // The order of the tests matters. Separators go first because a tool bar gives them a widget
  // too, and they would otherwise be listed by class. widgetForAction() also returns the button of
  // an ordinary action, so only an action without an object name counts as an embedded widget. For
  // a menu or menu bar the cast gives null and that branch is skipped.
  QStringList entries;
  for (QAction* action : actions) {
    if (action->isSeparator())
      entries << QStringLiteral("-");
    else if (action->menu())
      entries << QStringLiteral(">") + action->menu()->objectName();
    else if (auto* bar = qobject_cast<QToolBar*>(owner);
             bar && bar->widgetForAction(action) && action->objectName().isEmpty())
      entries << QStringLiteral("[%1]").arg(
          bar->widgetForAction(action)->metaObject()->className());
    else
      entries << action->objectName();
  }
  return entries;
}

}  // namespace

using MainWindowForm = ControllerTest;

TEST_F(MainWindowForm, ActionsCarryTheirTextsFlagsAndShortcutContexts)
{
  MainWindow* window = main_window();
  ASSERT_NE(window, nullptr);
  // Direct children only: the actions Qt makes for menus and tool bars belong to those widgets and
  // stay out of the count.
  const QList<QAction*> actions =
      window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
  int named = 0;
  for (QAction* action : actions)
    named += action->objectName().startsWith(QStringLiteral("action")) ? 1 : 0;
  // Equals the number of rows in kActions. The loop below visits only listed actions, so this
  // count is what catches a new action without a row; adding one means changing both.
  EXPECT_EQ(named, 34);

  for (const ActionCase& c : kActions) {
    SCOPED_TRACE(c.name);
    auto* action = window->findChild<QAction*>(QString::fromLatin1(c.name));
    // Ends the whole test, as the checks below dereference the pointer; the later rows are then
    // not looked at.
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(action->toolTip(), QString::fromLatin1(c.tool_tip));
    EXPECT_EQ(action->isCheckable(), c.checkable);
    EXPECT_EQ(action->isChecked(), c.checked);
    EXPECT_EQ(action->shortcutContext(), c.app_wide ? Qt::ApplicationShortcut : Qt::WindowShortcut);
  }
}

TEST_F(MainWindowForm, ActionsOfEveryWindowAreEnabled)
{
  Ui_MainWindow& ui = *main_window()->ui;
  for (QAction* action :
       {ui.actionOpen, ui.actionClose, ui.actionQuit, ui.actionShift, ui.actionOrientation,
        ui.actionRailLeft, ui.actionEditHotKey, ui.actionTuneShifts, ui.actionLanguage,
        ui.actionShowNotebook, ui.actionShowLensUS, ui.actionPreferences, ui.actionShowVideo,
        ui.actionKnownDataList})
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
}

TEST_F(MainWindowForm, MenusAndToolBarsHoldTheirEntriesInOrder)
{
  MainWindow* window = main_window();
  Ui_MainWindow& ui = *window->ui;
  // Each top-level entry opens a menu, hence the ">" before every name.
  const QStringList bar = describe(ui.menubar, ui.menubar->actions());
  EXPECT_EQ(bar, QStringList({">menuFile", ">menuView", ">menuSettings", ">menuAbout"}));

  // Expected title and entries of one menu. A submenu appears in its parent only as ">" and its
  // name; its own contents need a row of their own.
  struct MenuCase
  {
    QMenu* menu;
    const char* title;
    QStringList entries;
  };
  // menuRecent has no row here: only its title is checked, after the loop.
  const MenuCase menus[] = {
      {ui.menuFile,
       "File",
       {"actionOpen", "actionKnownDataList", "actionClose", ">menuRecent", "-", "actionPreferences",
        "actionQuit"}},
      {ui.menuView,
       "View",
       {"-", ">menuShifts", ">menuMove", ">menuDataMode", ">menuAmpl_Filter", ">menuRail", "-",
        "actionShowLensUS", "actionShowNotebook"}},
      {ui.menuSettings,
       "Settings",
       {"actionPreferences", "actionEditHotKey", "actionEditScriptGetDepth", "-",
        "actionLanguage"}},
      {ui.menuAbout, "Help", {"actionAbout"}},
      {ui.menuShifts,
       "Shifts",
       {"actionShift", "actionShiftAlt", "actionShiftGroup", "actionOrientation"}},
      {ui.menuMove, "Move", {"actionPageNext", "actionPagePrev", "actionZoomIn", "actionZoomOut"}},
      {ui.menuDataMode,
       "DataMode",
       {"actionDataModeRaster", "actionDataModeFront", "actionDataModeMax",
        "actionDataModeAbsMax"}},
      {ui.menuAmpl_Filter,
       "Ampl Filter",
       {"actionAmplFilterIncrease", "actionAmplFilterDecrease", "actionAmplFilterReset"}},
      {ui.menuRail,
       "Channel Filter",
       {"actionRailAll", "actionRailLeft", "actionRailRight", "-", "actionTrendAll",
        "actionTrendForward", "actionTrendBackward"}},
  };
  for (const MenuCase& c : menus) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.menu->title(), QString::fromLatin1(c.title));
    EXPECT_EQ(describe(c.menu, c.menu->actions()), c.entries);
  }
  EXPECT_EQ(ui.menuRecent->title(), QStringLiteral("Recent..."));

  EXPECT_EQ(window->toolBarArea(ui.toolBar), Qt::TopToolBarArea);
  EXPECT_EQ(window->toolBarArea(ui.toolBar_2), Qt::LeftToolBarArea);
  EXPECT_EQ(ui.toolBar->windowTitle(), QStringLiteral("toolBar"));
  // Ordinary actions appear by object name although they have buttons, embedded widgets by their
  // class in brackets.
  EXPECT_EQ(
      describe(ui.toolBar, ui.toolBar->actions()),
      QStringList({"actionOpen", "-", "actionPreferences", "actionShowLensUS", "actionShowNotebook",
                   "actionTuneShifts", "actionShowVideo", "-", "[ScaleWidget]", "-",
                   "[AmplFilterWidget]", "-", "[DataProcessingModeWidget]"}));
  EXPECT_EQ(describe(ui.toolBar_2, ui.toolBar_2->actions()),
            QStringList({"actionShift", "actionShiftAlt", "actionShiftGroup", "actionOrientation",
                         "-", "actionRailAll", "actionRailLeft", "actionRailRight", "-",
                         "actionTrendAll", "actionTrendForward", "actionTrendBackward"}));
}

TEST_F(MainWindowForm, FirstStartShowsTheBaseTitleAndTheDefaultSplit)
{
  MainWindow* window = main_window();
  Ui_MainWindow& ui = *window->ui;
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
  // The cast gives both sides the same pointer type for the comparison. Index 0 in a horizontal
  // splitter is the first pane, so the data view leads.
  EXPECT_EQ(ui.data_area_splitter->widget(0), static_cast<QWidget*>(ui.widget_data_draw));
  EXPECT_EQ(ui.data_area_splitter->orientation(), Qt::Horizontal);
  EXPECT_FALSE(ui.actionTrendAll->isChecked());
  EXPECT_FALSE(ui.actionTrendForward->isChecked());

  window->setTitle(QStringLiteral("run 7"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvex 0.3.0.1: run 7"));
  // An empty title drops the separator as well, and shows that each call starts again from the
  // base title instead of adding to the previous one.
  window->setTitle(QString());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvex 0.3.0.1"));
}

// The labels of the main window (the band panel's aside) show their text as text: the status
// bar shows what the server and the scripts answer, the tool bar what the translation file says.
TEST_F(MainWindowForm, LabelsShowTheirTextAsText)
{
  MainWindow* window = main_window();
  Ui_MainWindow& ui = *window->ui;
  // Counts the labels checked, so that the test can't pass by finding none: 7 + 1 + 2 + 1 makes
  // the minimum of 11 below.
  int seen = 0;
  // The casts are needed because a braced list in a range-for must have a single element type.
  for (QWidget* part :
       {static_cast<QWidget*>(window->centralWidget()), static_cast<QWidget*>(ui.statusbar),
        static_cast<QWidget*>(ui.toolBar), static_cast<QWidget*>(ui.toolBar_2)}) {
    for (QLabel* label : part->findChildren<QLabel*>()) {
      // Labels inside the band panel are exempt and not counted.
      if (ui.widget_areas->isAncestorOf(label))
        continue;
      ++seen;
      // QLabel's default, Qt::AutoText, would render text that looks like markup as rich text;
      // with Qt::PlainText the tags appear as typed. A failure names the label and the loop goes
      // on to the rest.
      EXPECT_EQ(label->textFormat(), Qt::PlainText)
          << label->objectName().toStdString() << " " << label->text().toStdString();
    }
  }
  // The seven read-outs, the preview picture, the scale caption and value, the level caption.
  EXPECT_GE(seen, 11);
}
