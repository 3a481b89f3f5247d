#pragma once

#include "utils/dialogs.h"

class QWidget;
class ScriptManager;

namespace scripts {

// Runs the depth-script editor (GetDepthWidget over the manager's depth script) as a modal dialog
// over `parent` (through `dialogs.Exec`), and reloads the manager's depth scripts when the editor
// saved the file. The editor asks its own questions through `dialogs` too. GUI thread only.
void TuneGetDepthScript(ScriptManager& manager, QWidget* parent, const utils::Dialogs& dialogs);

}  // namespace scripts
