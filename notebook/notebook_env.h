#pragma once

#include <functional>

#include <QMenu>

#include "utils/dialogs.h"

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

// What the notebook windows take from their surroundings, so that this folder stands below the
// settings and the controller and its windows can be tested without them. An empty member gives
// the default, so a window with `NotebookEnv{}` works: geometry neither restored nor kept, no
// script manager (the report menu names the failure), Qt's dialogs and menus. The notebook
// window copies its env into the record editors it opens. GUI thread only.
struct NotebookEnv
{
  // The "Error" boxes (their texts may come from the server or a script) and the record
  // editor's showing (`open`: it is answered through its end, never run in a loop of its own).
  utils::Dialogs dialogs;
  // (window, key): restore the stored geometry of that window (safely, on a visible screen).
  std::function<void(QWidget*, GeometryKey)> restore_geometry;
  // (window, key): store the window's present geometry under the key.
  std::function<void(QWidget*, GeometryKey)> save_geometry;
  // The script manager, or null when none is available.
  std::function<const ScriptManager*()> scripts;
  // Shows the report menu modally at a global position and returns the chosen action or null
  // (QMenu::exec by default).
  std::function<QAction*(QMenu*, const QPoint&)> run_menu;

  void RestoreGeometry(QWidget* window, GeometryKey key) const
  {
    if (restore_geometry)
      restore_geometry(window, key);
  }
  void SaveGeometry(QWidget* window, GeometryKey key) const
  {
    if (save_geometry)
      save_geometry(window, key);
  }
  const ScriptManager* Scripts() const { return scripts ? scripts() : nullptr; }
  QAction* RunMenu(QMenu* menu, const QPoint& global_pos) const
  {
    return run_menu ? run_menu(menu, global_pos) : menu->exec(global_pos);
  }
};

}  // namespace notebook
