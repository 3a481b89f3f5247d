#pragma once

#include <memory>

#include <QMainWindow>
#include <QString>

#include "utils/dialogs.h"
#include "settings/recent_file_list.h"

class AmplFilterWidget;
class DataProcessingModeWidget;
class ScaleWidget;
class Ui_MainWindow;

// The program's one main window: the data view and the band panel side by side, the actions,
// menus and tool bars of the form, the status bar, and three tool widgets on the main tool bar.
// It wires the actions that act on its own widgets (quit, about, hot keys, paging and zoom, the
// amplitude-filter and processing-mode actions, the scale pair); the controller wires the rest
// through the public form. Closing it closes the open recording; a dropped file is opened after
// the drop event has returned. Its own dialogs (About, Shortcuts, the scale list editor) run
// through the dialogs it is built with. The form builds the data view and the band panel with
// their parents alone; the controller hands them their envs right after building this window.
// Needs a registered Application (it reads and writes the state store). GUI thread only.
class MainWindow : public QMainWindow
{
  Q_OBJECT

public:
  MainWindow(QWidget* parent, utils::Dialogs dialogs);
  // Stores the splitter state and the window geometry into the state store.
  ~MainWindow() override;

  // The base title ("Quorvex 0.3.0.1") alone for an empty name, else followed by ": " and it.
  void setTitle(QString name);

  // Every action and embedded widget, by object name; owned by this window.
  std::unique_ptr<Ui_MainWindow> ui;
  ScaleWidget* scale_widget = nullptr;
  AmplFilterWidget* ampl_filter_widget = nullptr;
  DataProcessingModeWidget* data_processing_mode_widget = nullptr;

public slots:
  void showAboutDlg();

protected:
  // Stores the window state and writes both settings files, then closes the recording: a server
  // that no longer answers delays only the close, never the saving.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // Copies the splitter state and the window geometry into the settings state.
  void store_window_state();

  utils::Dialogs m_dialogs;
  QString m_base_title;
  settings::RecentFileList m_recent_files;
};
