#pragma once

class QWidget;
class ScriptManager;

namespace scripts {

// Runs the depth-script editor (GetDepthWidget over the manager's depth script) as a modal dialog
// over `parent`, and reloads the manager's depth scripts when the editor saved the file. The
// editor's own questions use Qt's standard dialogs. GUI thread only.
void TuneGetDepthScript(ScriptManager& manager, QWidget* parent);

}  // namespace scripts
