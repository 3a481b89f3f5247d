/*
 * Builds the main window's form from a constant table: setupUi walks the rows to create the
 * actions, then creates the data area, menus, status bar and tool bars, and places the actions in
 * them by record member. Its last step is retranslateUi, which walks the same table again to set
 * the visible texts. No signal is connected here, so a new action needs a record member, a table
 * row, a place in a menu or tool bar, and a connection made elsewhere.
 */
#include "app/main_window_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/status_bar.h"
#include "areas/areas_widget.h"
#include "draw_widget/draw_data_widget.h"

namespace {

// Bits joined with | in a table row and tested with & in setupUi, so each value other than None is
// its own power of two. Checkable | Checked | AppWide, as for actionRailAll, gives 1 + 2 + 4 = 7.
enum Flags : unsigned
{
  None = 0,
  Checkable = 1,
  // Goes together with Checkable, because QAction does not count as checked while it is not
  // checkable.
  Checked = 2,
  AppWide = 4,  // the shortcut works anywhere in the application
};

// One action described as constant data. The strings are literals that live as long as the
// program, and the texts stay in English here until retranslateUi looks them up.
struct ActionRow
{
  // A pointer to data member, so a static table can name a field before any record exists. setupUi
  // writes the new action through it and retranslateUi reads it back.
  QAction* Ui_MainWindow::*member;
  const char* name;
  // The English source text is also the lookup key: if it is reworded without the catalogue
  // following, its translation is no longer found.
  const char* text;
  // Without one, Qt makes the tool tip from the action's text.
  const char* tool_tip;  // nullptr: none
  const char* icon;      // nullptr: none
  // Read only when `icon` is set as well, since setupUi looks at it inside that branch.
  const char* icon_on;   // the icon of the checked state, nullptr: none
  unsigned flags;
};

// Declaration order of the form; texts are the "MainWindow" source texts.
const ActionRow kActions[] = {
    {&Ui_MainWindow::actionOpen, "actionOpen",
     QT_TRANSLATE_NOOP("MainWindow", "Open Local Passport"), nullptr, ":/images/open.png", nullptr,
     None},
    {&Ui_MainWindow::actionPreferences, "actionPreferences",
     QT_TRANSLATE_NOOP("MainWindow", "Preferences"), nullptr, ":/images/settings.png", nullptr,
     None},
    // From the lens, the notebook or the video window as well: quitting is never a matter of
    // which window has the keyboard.
    {&Ui_MainWindow::actionQuit, "actionQuit", QT_TRANSLATE_NOOP("MainWindow", "Quit"),
     QT_TRANSLATE_NOOP("MainWindow", "Quit"), ":/images/exit.png", nullptr, AppWide},
    {&Ui_MainWindow::actionAbout, "actionAbout", QT_TRANSLATE_NOOP("MainWindow", "About"), nullptr,
     ":/images/info.png", nullptr, None},
    {&Ui_MainWindow::actionShift, "actionShift", QT_TRANSLATE_NOOP("MainWindow", "Shift"), nullptr,
     ":/images/shifts.png", nullptr, Checkable},
    {&Ui_MainWindow::actionShiftGroup, "actionShiftGroup",
     QT_TRANSLATE_NOOP("MainWindow", "ShiftGroup"), nullptr, ":/images/shifts_group.png", nullptr,
     Checkable},
    {&Ui_MainWindow::actionShiftAlt, "actionShiftAlt", QT_TRANSLATE_NOOP("MainWindow", "ShiftAlt"),
     nullptr, ":/images/shifts_alt.png", nullptr, Checkable},
    {&Ui_MainWindow::actionPageNext, "actionPageNext", QT_TRANSLATE_NOOP("MainWindow", "PageNext"),
     nullptr, nullptr, nullptr, None},
    {&Ui_MainWindow::actionPagePrev, "actionPagePrev", QT_TRANSLATE_NOOP("MainWindow", "PagePrev"),
     nullptr, nullptr, nullptr, None},
    {&Ui_MainWindow::actionZoomIn, "actionZoomIn", QT_TRANSLATE_NOOP("MainWindow", "ZoomIn"),
     nullptr, nullptr, nullptr, None},
    {&Ui_MainWindow::actionZoomOut, "actionZoomOut", QT_TRANSLATE_NOOP("MainWindow", "ZoomOut"),
     nullptr, nullptr, nullptr, None},
    {&Ui_MainWindow::actionClose, "actionClose", QT_TRANSLATE_NOOP("MainWindow", "Close"), nullptr,
     nullptr, nullptr, None},
    {&Ui_MainWindow::actionShowLensUS, "actionShowLensUS",
     QT_TRANSLATE_NOOP("MainWindow", "ShowLensUS"), QT_TRANSLATE_NOOP("MainWindow", "ShowLensUS"),
     ":/images/zoom-lens.png", nullptr, AppWide},
    {&Ui_MainWindow::actionOrientation, "actionOrientation",
     QT_TRANSLATE_NOOP("MainWindow", "Orientation"),
     QT_TRANSLATE_NOOP("MainWindow", "Switch wagon orientation"), ":/images/disel_first.png",
     ":/images/kotel_first.png", Checkable},
    {&Ui_MainWindow::actionTuneShifts, "actionTuneShifts",
     QT_TRANSLATE_NOOP("MainWindow", "TuneShifts"), nullptr, ":/images/tune_shirts.png", nullptr,
     None},
    {&Ui_MainWindow::actionEditScriptGetDepth, "actionEditScriptGetDepth",
     QT_TRANSLATE_NOOP("MainWindow", "Edit GetDepth Script"), nullptr, nullptr, nullptr, None},
    {&Ui_MainWindow::actionDataModeRaster, "actionDataModeRaster",
     QT_TRANSLATE_NOOP("MainWindow", "Raster"), nullptr, nullptr, nullptr, Checkable | AppWide},
    {&Ui_MainWindow::actionDataModeFront, "actionDataModeFront",
     QT_TRANSLATE_NOOP("MainWindow", "Front"), nullptr, nullptr, nullptr, Checkable | AppWide},
    {&Ui_MainWindow::actionDataModeMax, "actionDataModeMax", QT_TRANSLATE_NOOP("MainWindow", "Max"),
     nullptr, nullptr, nullptr, Checkable | AppWide},
    {&Ui_MainWindow::actionDataModeAbsMax, "actionDataModeAbsMax",
     QT_TRANSLATE_NOOP("MainWindow", "AbsMax"), nullptr, nullptr, nullptr, Checkable | AppWide},
    {&Ui_MainWindow::actionLanguage, "actionLanguage",
     QT_TRANSLATE_NOOP("MainWindow", "Language..."), nullptr, nullptr, nullptr, None},
    {&Ui_MainWindow::actionAmplFilterIncrease, "actionAmplFilterIncrease",
     QT_TRANSLATE_NOOP("MainWindow", "Increase"), nullptr, nullptr, nullptr, AppWide},
    {&Ui_MainWindow::actionAmplFilterDecrease, "actionAmplFilterDecrease",
     QT_TRANSLATE_NOOP("MainWindow", "Decrease"), nullptr, nullptr, nullptr, AppWide},
    {&Ui_MainWindow::actionAmplFilterReset, "actionAmplFilterReset",
     QT_TRANSLATE_NOOP("MainWindow", "Reset"), nullptr, nullptr, nullptr, AppWide},
    {&Ui_MainWindow::actionEditHotKey, "actionEditHotKey",
     QT_TRANSLATE_NOOP("MainWindow", "Edit HotKey"), nullptr, nullptr, nullptr, None},
    {&Ui_MainWindow::actionRailAll, "actionRailAll", QT_TRANSLATE_NOOP("MainWindow", "Rail All"),
     QT_TRANSLATE_NOOP("MainWindow", "Show All Rails"), ":/images/rail_both.png", nullptr,
     Checkable | Checked | AppWide},
    {&Ui_MainWindow::actionRailLeft, "actionRailLeft", QT_TRANSLATE_NOOP("MainWindow", "Rail Left"),
     QT_TRANSLATE_NOOP("MainWindow", "Show Left Rail"), ":/images/rail_left.png", nullptr,
     Checkable | AppWide},
    {&Ui_MainWindow::actionRailRight, "actionRailRight",
     QT_TRANSLATE_NOOP("MainWindow", "Rail Right"),
     QT_TRANSLATE_NOOP("MainWindow", "Show Right Rail"), ":/images/rail_right.png", nullptr,
     Checkable | AppWide},
    {&Ui_MainWindow::actionTrendAll, "actionTrendAll", QT_TRANSLATE_NOOP("MainWindow", "Trend All"),
     nullptr, ":/images/filter_trend_all.png", nullptr, Checkable | AppWide},
    {&Ui_MainWindow::actionTrendForward, "actionTrendForward",
     QT_TRANSLATE_NOOP("MainWindow", "Trend Forward"), nullptr, ":/images/filter_trend_forward.png",
     nullptr, Checkable | AppWide},
    {&Ui_MainWindow::actionTrendBackward, "actionTrendBackward",
     QT_TRANSLATE_NOOP("MainWindow", "Trend Backward"), nullptr,
     ":/images/filter_trend_backward.png", nullptr, Checkable | AppWide},
    {&Ui_MainWindow::actionKnownDataList, "actionKnownDataList",
     QT_TRANSLATE_NOOP("MainWindow", "Known Data List"), nullptr, nullptr, nullptr, None},
    {&Ui_MainWindow::actionShowNotebook, "actionShowNotebook",
     QT_TRANSLATE_NOOP("MainWindow", "ShowNotebook"), nullptr, ":/images/notebook.png", nullptr,
     None},
    {&Ui_MainWindow::actionShowVideo, "actionShowVideo",
     QT_TRANSLATE_NOOP("MainWindow", "ShowVideo"), nullptr, ":/images/open_video.png", nullptr,
     AppWide},
};

// QT_TRANSLATE_NOOP in the table only marks a string and leaves it unchanged; the lookup happens
// here, at run time. The context must match the one used in those marks. Without a translation the
// source text itself comes back.
QString tr_form(const char* text)
{
  return QCoreApplication::translate("MainWindow", text);
}

// The parent only owns the menu. It appears nowhere until its menuAction is added to a bar or
// another menu, and it has no title until retranslateUi sets one.
QMenu* make_menu(QWidget* parent, const char* name)
{
  auto* menu = new QMenu(parent);
  menu->setObjectName(QString::fromLatin1(name));
  return menu;
}

}  // namespace

// The order matters: the record's members are nullptr until their object is created, so actions
// and menus come before the addAction calls that use them, and the texts come last.
void Ui_MainWindow::setupUi(QMainWindow* window)
{
  // Makes the ":/images/..." paths below resolve even if main has not made the same call; Qt
  // ignores a repeated registration of the same data.
  Q_INIT_RESOURCE(images);
  // A name already given by the caller is kept.
  if (window->objectName().isEmpty())
    window->setObjectName(QStringLiteral("MainWindow"));
  // MainWindow restores its stored geometry after setupUi, so a successful restore replaces this
  // size.
  window->resize(547, 503);
  // Set on the window so that child widgets inherit it. Only the family is chosen, and Qt
  // substitutes another one where this is not installed.
  QFont font;
  font.setFamily(QStringLiteral("Droid Serif"));
  window->setFont(font);
  window->setWindowIcon(QIcon(QStringLiteral(":/images/main.png")));

  // Each action is owned by the window, not by the menus and bars that show it, so one action can
  // appear in several places.
  for (const ActionRow& row : kActions) {
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(row.name));
    if (row.flags & Checkable)
      action->setCheckable(true);
    // Has to follow setCheckable to take effect. actionRailAll is the one row with this flag, so
    // it alone starts checked.
    if (row.flags & Checked)
      action->setChecked(true);
    if (row.icon) {
      // Both files go into a single icon, and Qt picks the image by the checked state:
      // actionOrientation shows disel_first.png while unchecked and kotel_first.png while checked,
      // with no code run on the toggle.
      QIcon icon;
      icon.addFile(QString::fromLatin1(row.icon), QSize(), QIcon::Normal, QIcon::Off);
      if (row.icon_on)
        icon.addFile(QString::fromLatin1(row.icon_on), QSize(), QIcon::Normal, QIcon::On);
      action->setIcon(icon);
    }
    // Without the flag Qt's default remains, where a shortcut works only while the action's own
    // window is active. Only the context is set here, not a key.
    if (row.flags & AppWide)
      action->setShortcutContext(Qt::ApplicationShortcut);
    // For the first row this amounts to `actionOpen = action`.
    this->*row.member = action;
  }

  centralwidget = new QWidget(window);
  centralwidget->setObjectName(QStringLiteral("centralwidget"));
  verticalLayout = new QVBoxLayout(centralwidget);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  // The order of the addWidget calls fixes the indices: the data view is 0 and the band panel 1.
  // MainWindow sets stretch factors and checks sizes by these numbers, so a swap here has to be
  // matched there.
  data_area_splitter = new QSplitter(centralwidget);
  data_area_splitter->setObjectName(QStringLiteral("data_area_splitter"));
  data_area_splitter->setOrientation(Qt::Horizontal);
  widget_data_draw = new DrawDataWidget(data_area_splitter);
  widget_data_draw->setObjectName(QStringLiteral("widget_data_draw"));
  data_area_splitter->addWidget(widget_data_draw);
  widget_areas = new AreasWidget(data_area_splitter);
  widget_areas->setObjectName(QStringLiteral("widget_areas"));
  widget_areas->setOrientation(Qt::Vertical);
  widget_areas->setHandleWidth(1);
  // Limits the width while the panel is shown; the splitter can still collapse it to 0, because
  // collapsing is left at its default.
  widget_areas->setMinimumSize(QSize(30, 0));
  widget_areas->setFrameShape(QFrame::Box);
  widget_areas->setFrameShadow(QFrame::Plain);
  data_area_splitter->addWidget(widget_areas);
  verticalLayout->addWidget(data_area_splitter);
  window->setCentralWidget(centralwidget);

  menubar = new QMenuBar(window);
  menubar->setObjectName(QStringLiteral("menubar"));
  // The parents follow the nesting of the menus but decide ownership only; order and place come
  // from the addAction calls further down.
  menuFile = make_menu(menubar, "menuFile");
  menuRecent = make_menu(menuFile, "menuRecent");
  menuAbout = make_menu(menubar, "menuAbout");
  menuView = make_menu(menubar, "menuView");
  menuMove = make_menu(menuView, "menuMove");
  menuShifts = make_menu(menuView, "menuShifts");
  menuDataMode = make_menu(menuView, "menuDataMode");
  menuAmpl_Filter = make_menu(menuView, "menuAmpl_Filter");
  menuRail = make_menu(menuView, "menuRail");
  menuSettings = make_menu(menubar, "menuSettings");
  window->setMenuBar(menubar);

  statusbar = new StatusBar(window);
  statusbar->setObjectName(QStringLiteral("statusbar"));
  window->setStatusBar(statusbar);
  // Needs the data view, so the status bar is set up after the splitter's contents.
  statusbar->PlaceNoticesOver(widget_data_draw);

  toolBar = new QToolBar(window);
  toolBar->setObjectName(QStringLiteral("toolBar"));
  window->addToolBar(Qt::TopToolBarArea, toolBar);
  toolBar_2 = new QToolBar(window);
  toolBar_2->setObjectName(QStringLiteral("toolBar_2"));
  window->addToolBar(Qt::LeftToolBarArea, toolBar_2);

  // These calls set the order in the bar, which is not the order of creation: menuAbout was made
  // before menuView but comes last.
  menubar->addAction(menuFile->menuAction());
  menubar->addAction(menuView->menuAction());
  menubar->addAction(menuSettings->menuAction());
  menubar->addAction(menuAbout->menuAction());

  menuFile->addAction(actionOpen);
  menuFile->addAction(actionKnownDataList);
  menuFile->addAction(actionClose);
  // Left empty by the form; MainWindow passes this menu to its recent-file list, which prepares
  // it.
  menuFile->addAction(menuRecent->menuAction());
  menuFile->addSeparator();
  menuFile->addAction(actionPreferences);
  menuFile->addAction(actionQuit);

  // A separator at the top of a menu is not drawn, since QMenu hides leading separators by
  // default.
  menuView->addSeparator();
  menuView->addAction(menuShifts->menuAction());
  menuView->addAction(menuMove->menuAction());
  menuView->addAction(menuDataMode->menuAction());
  menuView->addAction(menuAmpl_Filter->menuAction());
  menuView->addAction(menuRail->menuAction());
  menuView->addSeparator();
  menuView->addAction(actionShowLensUS);
  menuView->addAction(actionShowNotebook);

  menuShifts->addAction(actionShift);
  menuShifts->addAction(actionShiftAlt);
  menuShifts->addAction(actionShiftGroup);
  menuShifts->addAction(actionOrientation);
  menuMove->addAction(actionPageNext);
  menuMove->addAction(actionPagePrev);
  menuMove->addAction(actionZoomIn);
  menuMove->addAction(actionZoomOut);
  menuDataMode->addAction(actionDataModeRaster);
  menuDataMode->addAction(actionDataModeFront);
  menuDataMode->addAction(actionDataModeMax);
  menuDataMode->addAction(actionDataModeAbsMax);
  menuAmpl_Filter->addAction(actionAmplFilterIncrease);
  menuAmpl_Filter->addAction(actionAmplFilterDecrease);
  menuAmpl_Filter->addAction(actionAmplFilterReset);
  // The form does not make the rail or trend entries exclusive; MainWindow puts each set of three
  // into an action group.
  menuRail->addAction(actionRailAll);
  menuRail->addAction(actionRailLeft);
  menuRail->addAction(actionRailRight);
  menuRail->addSeparator();
  menuRail->addAction(actionTrendAll);
  menuRail->addAction(actionTrendForward);
  menuRail->addAction(actionTrendBackward);

  // The same object as in the File menu and on the tool bar, so its text, icon and enabled state
  // change in all three places at once.
  menuSettings->addAction(actionPreferences);
  menuSettings->addAction(actionEditHotKey);
  menuSettings->addAction(actionEditScriptGetDepth);
  menuSettings->addSeparator();
  menuSettings->addAction(actionLanguage);
  menuAbout->addAction(actionAbout);

  // MainWindow appends its three tool widgets after these entries. actionTuneShifts and
  // actionShowVideo are in no menu, so removing them here leaves no visible way to reach them.
  toolBar->addAction(actionOpen);
  toolBar->addSeparator();
  toolBar->addAction(actionPreferences);
  toolBar->addAction(actionShowLensUS);
  toolBar->addAction(actionShowNotebook);
  toolBar->addAction(actionTuneShifts);
  toolBar->addAction(actionShowVideo);

  // Repeats the entries of menuShifts and menuRail with the same actions, so a check mark set in a
  // menu also shows as a pressed button here.
  toolBar_2->addAction(actionShift);
  toolBar_2->addAction(actionShiftAlt);
  toolBar_2->addAction(actionShiftGroup);
  toolBar_2->addAction(actionOrientation);
  toolBar_2->addSeparator();
  toolBar_2->addAction(actionRailAll);
  toolBar_2->addAction(actionRailLeft);
  toolBar_2->addAction(actionRailRight);
  toolBar_2->addSeparator();
  toolBar_2->addAction(actionTrendAll);
  toolBar_2->addAction(actionTrendForward);
  toolBar_2->addAction(actionTrendBackward);

  // Must stay last, because it dereferences every action, menu and tool bar of the record.
  retranslateUi(window);
}

void Ui_MainWindow::retranslateUi(QMainWindow* window)
{
  // MainWindow reads this title back right after setupUi and adds the version to form its base
  // title.
  window->setWindowTitle(tr_form("Quorvex"));
  for (const ActionRow& row : kActions) {
    QAction* action = this->*row.member;
    action->setText(tr_form(row.text));
    // Rows without a tool tip are skipped, which keeps the one Qt derives from the text just set.
    if (row.tool_tip)
      action->setToolTip(tr_form(row.tool_tip));
  }
  // Menu titles are not in the table and are set one by one. Some differ from the member name:
  // menuAbout reads "Help" and menuRail "Channel Filter".
  menuFile->setTitle(tr_form("File"));
  menuRecent->setTitle(tr_form("Recent..."));
  menuAbout->setTitle(tr_form("Help"));
  menuView->setTitle(tr_form("View"));
  menuMove->setTitle(tr_form("Move"));
  menuShifts->setTitle(tr_form("Shifts"));
  menuDataMode->setTitle(tr_form("DataMode"));
  menuAmpl_Filter->setTitle(tr_form("Ampl Filter"));
  menuRail->setTitle(tr_form("Channel Filter"));
  menuSettings->setTitle(tr_form("Settings"));
  // Not drawn on a docked bar; it is the entry in the context menu with which QMainWindow shows
  // and hides its tool bars.
  toolBar->setWindowTitle(tr_form("toolBar"));
  toolBar_2->setWindowTitle(tr_form("toolBar_2"));
}
