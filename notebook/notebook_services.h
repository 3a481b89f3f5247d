#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

class QDialog;
class QMenu;
class QAction;
class QPoint;
class QWidget;
class ScriptManager;

namespace notebook {

// The windows whose geometry the notebook keeps between runs.
enum class GeometryKey
{
  Notebook,      // the notebook window ("notebook_geometry")
  RecordEditor,  // the record editor ("note_rec_geometry")
};

// What the notebook windows take from the application shell, behind a narrow seam so that this
// folder stands below the settings and the controller and its windows can be tested without them.
// The shell installs its sources once at start-up; until then (and after Reset) geometry is
// neither restored nor kept, there is no script manager, warnings are Qt message boxes showing
// their text as plain text, and the record editor and the report menu run their own modal loops.
// GUI thread only.
class NotebookServices
{
public:
  struct Sources
  {
    // (window, key): restore the stored geometry of that window (safely, on a visible screen).
    std::function<void(QWidget*, GeometryKey)> restore_geometry;
    // (window, key): store the window's present geometry under the key.
    std::function<void(QWidget*, GeometryKey)> save_geometry;
    // The script manager, or null when none is available.
    std::function<const ScriptManager*()> scripts;
    // (parent, title, text): a modal warning box with one OK button. The text may come from the
    // server or a script and must be shown as plain text.
    std::function<void(QWidget*, const QString&, const QString&)> warning;
    // Runs a modal dialog and returns its result (QDialog::exec by default).
    std::function<int(QDialog*)> run_dialog;
    // Shows a menu modally at a global position and returns the chosen action or null
    // (QMenu::exec by default).
    std::function<QAction*(QMenu*, const QPoint&)> run_menu;
  };

  static void Install(Sources sources);
  static void Reset();
  // Replace only the modal runners (tests answer the editor and the menu without a modal loop).
  static void SetRunDialog(std::function<int(QDialog*)> run_dialog);
  static void SetRunMenu(std::function<QAction*(QMenu*, const QPoint&)> run_menu);

  static void RestoreGeometry(QWidget* window, GeometryKey key);
  static void SaveGeometry(QWidget* window, GeometryKey key);
  static const ScriptManager* Scripts();
  static void Warning(QWidget* parent, const QString& title, const QString& text);
  static int RunDialog(QDialog* dialog);
  static QAction* RunMenu(QMenu* menu, const QPoint& global_pos);
};

}  // namespace notebook
