/*
 * Runs the depth-script editor inside a stack-allocated dialog that is the parent of both layout
 * and widget, so the widget can still be asked for its changes after Exec returns.
 */
#include "scripts/tune_get_depth_script.h"

#include <QDialog>
#include <QVBoxLayout>

#include "scripts/get_depth_widget.h"
#include "scripts/scripts_manager.h"

namespace scripts {

void TuneGetDepthScript(ScriptManager& manager, QWidget* parent, const utils::Dialogs& dialogs)
{
  QDialog dialog(parent);
  dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* widget = new GetDepthWidget(&dialog, dialogs);
  layout->addWidget(widget);
  widget->SetScript(manager.depth_script_path());
  dialogs.Exec(&dialog);
  // Exec's result is ignored, so the reload depends on the widget alone, however the dialog was
  // closed.
  if (widget->is_changes())
    manager.load();
}

}  // namespace scripts
