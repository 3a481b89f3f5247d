/*
 * Passes requests of the notebook windows to callables held in one process-wide set, with a
 * default for each one that is empty. Install and Reset exchange the whole set, while the two
 * setters replace a single runner and keep the rest. The set is consulted at every call, so a
 * change takes effect with the next request.
 */
#include "notebook/notebook_services.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>

namespace notebook {

namespace {

NotebookServices::Sources& sources()
{
  // Built on the first call, so it exists whenever it is asked for.
  static NotebookServices::Sources installed;
  return installed;
}

}  // namespace

void NotebookServices::Install(Sources installed)
{
  // Replaces the set as a whole: a member left empty in the new one returns to its default.
  sources() = std::move(installed);
}

void NotebookServices::Reset()
{
  sources() = Sources{};
}

void NotebookServices::SetRunDialog(std::function<int(QDialog*)> run_dialog)
{
  sources().run_dialog = std::move(run_dialog);
}

void NotebookServices::SetRunMenu(std::function<QAction*(QMenu*, const QPoint&)> run_menu)
{
  sources().run_menu = std::move(run_menu);
}

void NotebookServices::RestoreGeometry(QWidget* window, GeometryKey key)
{
  if (sources().restore_geometry)
    sources().restore_geometry(window, key);
}

void NotebookServices::SaveGeometry(QWidget* window, GeometryKey key)
{
  if (sources().save_geometry)
    sources().save_geometry(window, key);
}

const ScriptManager* NotebookServices::Scripts()
{
  return sources().scripts ? sources().scripts() : nullptr;
}

void NotebookServices::Warning(QWidget* parent, const QString& title, const QString& text)
{
  if (sources().warning) {
    sources().warning(parent, title, text);
    return;
  }
  // Texts from the server or a script: shown as they are, never rendered as HTML.
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
  // Has to be set before the box runs, since Qt would otherwise guess the format from the text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

int NotebookServices::RunDialog(QDialog* dialog)
{
  return sources().run_dialog ? sources().run_dialog(dialog) : dialog->exec();
}

QAction* NotebookServices::RunMenu(QMenu* menu, const QPoint& global_pos)
{
  return sources().run_menu ? sources().run_menu(menu, global_pos) : menu->exec(global_pos);
}

}  // namespace notebook
