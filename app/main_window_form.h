#pragma once

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class QVBoxLayout;
class QWidget;
class AreasWidget;
class DrawDataWidget;
class StatusBar;

// The main window's form: every action, menu, tool bar and embedded widget, by object name.
// A plain record filled by setupUi; every widget and action belongs to its Qt parent (the window
// or one of its children), so the record owns nothing. The form sets no shortcuts: they come
// from the hot-key table. GUI thread only.
class Ui_MainWindow
{
public:
  QAction* actionOpen = nullptr;
  QAction* actionPreferences = nullptr;
  QAction* actionQuit = nullptr;
  QAction* actionAbout = nullptr;
  QAction* actionShift = nullptr;
  QAction* actionShiftGroup = nullptr;
  QAction* actionShiftAlt = nullptr;
  QAction* actionPageNext = nullptr;
  QAction* actionPagePrev = nullptr;
  QAction* actionZoomIn = nullptr;
  QAction* actionZoomOut = nullptr;
  QAction* actionClose = nullptr;
  QAction* actionShowLensUS = nullptr;
  QAction* actionOrientation = nullptr;
  QAction* actionTuneShifts = nullptr;
  QAction* actionEditScriptGetDepth = nullptr;
  QAction* actionDataModeRaster = nullptr;
  QAction* actionDataModeFront = nullptr;
  QAction* actionDataModeMax = nullptr;
  QAction* actionDataModeAbsMax = nullptr;
  QAction* actionLanguage = nullptr;
  QAction* actionAmplFilterIncrease = nullptr;
  QAction* actionAmplFilterDecrease = nullptr;
  QAction* actionAmplFilterReset = nullptr;
  QAction* actionEditHotKey = nullptr;
  QAction* actionRailAll = nullptr;
  QAction* actionRailLeft = nullptr;
  QAction* actionRailRight = nullptr;
  QAction* actionTrendAll = nullptr;
  QAction* actionTrendForward = nullptr;
  QAction* actionTrendBackward = nullptr;
  QAction* actionKnownDataList = nullptr;
  QAction* actionShowNotebook = nullptr;
  QAction* actionShowVideo = nullptr;
  QWidget* centralwidget = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QSplitter* data_area_splitter = nullptr;
  DrawDataWidget* widget_data_draw = nullptr;
  AreasWidget* widget_areas = nullptr;
  QMenuBar* menubar = nullptr;
  QMenu* menuFile = nullptr;
  QMenu* menuRecent = nullptr;
  QMenu* menuAbout = nullptr;
  QMenu* menuView = nullptr;
  QMenu* menuMove = nullptr;
  QMenu* menuShifts = nullptr;
  QMenu* menuDataMode = nullptr;
  QMenu* menuAmpl_Filter = nullptr;
  QMenu* menuRail = nullptr;
  QMenu* menuSettings = nullptr;
  StatusBar* statusbar = nullptr;
  QToolBar* toolBar = nullptr;
  QToolBar* toolBar_2 = nullptr;

  // Builds the whole form on `window` (called once) and sets its translated texts (context
  // "MainWindow", translated once here; nothing retranslates them later).
  void setupUi(QMainWindow* window);

private:
  void retranslateUi(QMainWindow* window);
};
