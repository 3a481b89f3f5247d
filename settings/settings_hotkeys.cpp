/*
 * Carries the main window's shortcuts between a table of rows, an INI file and the live actions.
 * The table from actionItems() sets the order, and the vectors of shortcuts and actions run
 * parallel to it, so index i means the same row in all of them. Load() goes from file to actions;
 * Tune() goes from actions through the dialog back to actions and then to the file. A row whose
 * action is not found keeps its place as a null pointer.
 */
#include "settings/settings_hotkeys.h"

#include <QAction>
#include <QSettings>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "settings/app_data_path.h"
#include "settings/hotkey_tune_dlg.h"

namespace settings {
namespace {

// Opens a new store for each call. WriteShortcuts() calls no sync(): its values reach the disk at
// the latest when the returned QSettings is destroyed.
std::unique_ptr<QSettings> get_saver()
{
  return std::make_unique<QSettings>(app_data_file(QStringLiteral("hotkeys.ini")),
                                     QSettings::IniFormat);
}

// Takes the platform's first binding; a standard key without one gives the empty sequence.
QKeySequence standard(QKeySequence::StandardKey key)
{
  return QKeySequence::keyBindings(key).value(0);
}

QKeySequence native(const char* text)
{
  return QKeySequence(QString::fromLatin1(text), QKeySequence::NativeText);
}

std::vector<QAction*> find_actions(QWidget& main_window)
{
  // Missing actions are kept as null: dropping them would shift the later indexes away from their
  // rows.
  std::vector<QAction*> actions;
  for (const auto& item : SettingsHotkeys::actionItems())
    actions.push_back(main_window.findChild<QAction*>(QString::fromLatin1(item.action)));
  return actions;
}

}  // namespace

std::span<const SettingsHotkeys::ActionItem> SettingsHotkeys::actionItems()
{
  // The key is what links a row to the user's file: renaming one leaves the stored shortcut unread
  // and brings back the default. The vector is never changed after it is built, so spans on it
  // stay valid.
  static const std::vector<ActionItem> items{
      {"Preferences", "actionPreferences", "preferences", standard(QKeySequence::Preferences)},
      {"Open Local Passport", "actionOpen", "open", standard(QKeySequence::Open)},
      {"Known Data List", "actionKnownDataList", "knownDataList", QKeySequence()},
      {"Close", "actionClose", "close", standard(QKeySequence::Close)},
      {"Quit", "actionQuit", "quit", standard(QKeySequence::Quit)},
      {"Next page", "actionPageNext", "page_next", standard(QKeySequence::Forward)},
      {"Prev page", "actionPagePrev", "page_prev", standard(QKeySequence::Back)},
      {"Zoom in", "actionZoomIn", "zoom_in", standard(QKeySequence::ZoomIn)},
      {"Zoom Out", "actionZoomOut", "zoom_out", standard(QKeySequence::ZoomOut)},
      {"Shift", "actionShift", "shift_regular", QKeySequence()},
      {"Shift Alt.", "actionShiftAlt", "shift_alt", QKeySequence()},
      {"Shift Group", "actionShiftGroup", "shift_group", QKeySequence()},
      {"Show lens", "actionShowLensUS", "show_lens", native("Ctrl+L")},
      {"Show Notebook", "actionShowNotebook", "show_notebook", native("Alt+N")},
      {"Show shift tune dialog", "actionTuneShifts", "show_sift_dlg", QKeySequence()},
      {"Draw mode: Raster", "actionDataModeRaster", "data_mode_raster", QKeySequence()},
      {"Draw mode: Front", "actionDataModeFront", "data_mode_front", QKeySequence()},
      {"Draw mode: Max", "actionDataModeMax", "data_mode_max", QKeySequence()},
      {"Draw mode: AbsMax", "actionDataModeAbsMax", "data_mode_absmax", QKeySequence()},
      {"Ampl Filter: Increase", "actionAmplFilterIncrease", "ampl_filter_increase", QKeySequence()},
      {"Ampl Filter: Decrease", "actionAmplFilterDecrease", "ampl_filter_decrease", QKeySequence()},
      {"Ampl Filter: Reset", "actionAmplFilterReset", "ampl_filter_reset", QKeySequence()},
      {"Filter: Rail All", "actionRailAll", "filter_rail_all", QKeySequence()},
      {"Filter: Rail Left", "actionRailLeft", "filter_rail_left", QKeySequence()},
      {"Filter: Rail Right", "actionRailRight", "filter_rail_right", QKeySequence()},
      {"Filter: Trend All", "actionTrendAll", "filter_trend_all", QKeySequence()},
      {"Filter: Trend Forward", "actionTrendForward", "filter_trend_fwd", QKeySequence()},
      {"Filter: Trend Backward", "actionTrendBackward", "filter_trend_bwd", QKeySequence()},
      {"Show Video", "actionShowVideo", "show_video", QKeySequence()},
  };
  return items;
}

std::vector<QKeySequence> SettingsHotkeys::ReadShortcuts()
{
  std::vector<QKeySequence> result;
  std::unique_ptr<QSettings> store = get_saver();
  store->beginGroup(QStringLiteral("Hotkeys"));
  for (const ActionItem& item : actionItems()) {
    const QVariant value =
        store->value(QString::fromLatin1(item.key), QVariant::fromValue(item.default_key));
    // The default arrives here as a QKeySequence, a value from the INI file as text to be
    // converted. A key present with empty text gives the empty sequence, not the default:
    // show_lens cleared by the user stays without a shortcut and does not return to Ctrl+L.
    if (value.userType() == qMetaTypeId<QKeySequence>()) {
      result.push_back(value.value<QKeySequence>());
      continue;
    }
    QVariant converted = value;
    result.push_back(converted.convert(qMetaTypeId<QKeySequence>())
                         ? converted.value<QKeySequence>()
                         : QKeySequence());
  }
  store->endGroup();
  return result;
}

void SettingsHotkeys::WriteShortcuts(const std::vector<QKeySequence>& shortcuts)
{
  const auto items = actionItems();
  std::unique_ptr<QSettings> store = get_saver();
  store->beginGroup(QStringLiteral("Hotkeys"));
  // Stops at the shorter of the two, so a short vector leaves the remaining keys as they were.
  for (size_t i = 0; i < items.size() && i < shortcuts.size(); ++i)
    store->setValue(QString::fromLatin1(items[i].key), shortcuts[i]);
  store->endGroup();
}

void SettingsHotkeys::Load(QWidget& main_window)
{
  const std::vector<QKeySequence> shortcuts = ReadShortcuts();
  const std::vector<QAction*> actions = find_actions(main_window);
  for (size_t i = 0; i < actions.size(); ++i)
    if (actions[i])
      actions[i]->setShortcut(shortcuts[i]);
}

bool SettingsHotkeys::Tune(QWidget& main_window, SettingsState& state,
                           const utils::Dialogs& dialogs)
{
  const std::vector<QAction*> actions = find_actions(main_window);
  // Starts from what the actions hold now, not from the file.
  std::vector<QKeySequence> current;
  for (QAction* action : actions)
    current.push_back(action ? action->shortcut() : QKeySequence());

  HotKeyTuneDlg dialog(&main_window, state, current);
  if (dialogs.Exec(&dialog) != QDialog::Accepted)
    return false;

  // Needs one sequence per row, since it is indexed up to the number of actions.
  const std::vector<QKeySequence> edited = dialog.shortcuts();
  for (size_t i = 0; i < actions.size(); ++i)
    if (actions[i])
      actions[i]->setShortcut(edited[i]);
  // The file gets what an action holds after the assignment; a row without an action has just the
  // dialog's value to give.
  std::vector<QKeySequence> stored;
  for (size_t i = 0; i < actions.size(); ++i)
    stored.push_back(actions[i] ? actions[i]->shortcut() : edited[i]);
  WriteShortcuts(stored);
  return true;
}

}  // namespace settings
