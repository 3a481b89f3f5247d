#pragma once

#include <QKeySequence>
#include <span>
#include <vector>

#include "utils/dialogs.h"

class QWidget;

namespace settings {

class SettingsState;

// The user's shortcuts of the main window's actions, kept in "hotkeys.ini" (group "Hotkeys") of
// the per-user application data folder. 29 rows; each names the action (by the object name its
// form gives it, e.g. "actionShowLensUS"), the key in the file and the built-in default. Keys the
// table does not name are neither read nor removed. GUI thread only.
class SettingsHotkeys
{
public:
  struct ActionItem
  {
    // Row label in the Shortcuts dialog (translated in the context "HotKeyTuneDlg").
    const char* title;
    // Object name of the action in the main window.
    const char* action;
    // Key in group "Hotkeys".
    const char* key;
    // Used when the file has no value for the key; may be empty.
    QKeySequence default_key;
  };

  // The rows in table order; built on first use (after the application object exists, since the
  // standard-key defaults depend on the platform) and kept for the life of the process.
  static std::span<const ActionItem> actionItems();

  // The shortcut of every row, in table order: the file's value, or the row's default when the
  // file has no such key; a value that is no key sequence gives the empty sequence.
  static std::vector<QKeySequence> ReadShortcuts();
  // Writes one value per row (empty ones included) in table order; other keys stay.
  // Precondition: one sequence per row.
  static void WriteShortcuts(const std::vector<QKeySequence>& shortcuts);

  // Applies ReadShortcuts to the actions of `main_window` (found by object name among its
  // children; a row whose action is missing is skipped).
  static void Load(QWidget& main_window);
  // Runs the modal "Shortcuts" dialog over the actions of `main_window` (through
  // `dialogs.Exec`); OK applies the edited shortcuts and writes the file, Cancel changes nothing.
  // The dialog's geometry is restored from and kept in `state.hotkeys_geometry` either way.
  // Returns whether OK was chosen.
  static bool Tune(QWidget& main_window, SettingsState& state, const utils::Dialogs& dialogs);
};

}  // namespace settings
