#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QAction;
class QMenu;

namespace settings {

class SettingsState;

// The "Recent..." submenu of the main window over the stored list of recently opened passports
// (SettingsState::recent_files, most recent first, trimmed to its last kMaxRecentFiles). The
// submenu shows at most ten entries, "N file-name", rebuilt each time it is about to open; choosing
// one emits openFile with the whole path. GUI thread only.
class RecentFileList : public QObject
{
  Q_OBJECT

public:
  static constexpr int kShown = 10;

  // `state` is not owned and must outlive this object.
  explicit RecentFileList(SettingsState& state, QObject* parent = nullptr);

  // Creates the ten (hidden) actions in `menu`, which owns them, and refreshes them whenever the
  // menu is about to show. Called once.
  void prepare(QMenu* menu);

  // Puts `path` first in the stored list, dropping every other copy of it (exact, case-sensitive
  // comparison). When the list changed the state store is saved at once; otherwise nothing is
  // written. Called after a passport opened successfully.
  static void prependToRecentFiles(SettingsState& state, const QString& path);
  // The list with `path` first and no other copy of it.
  static QStringList prepended(const QStringList& list, const QString& path);

public slots:
  void updateRecentFileActions();
  // Slot of the actions: emits openFile with the chosen action's path.
  void openRecentFile();

signals:
  // The user chose a recent passport; the receiver opens it (and reports its own failures).
  void openFile(const QString& path);

private:
  SettingsState& m_state;
  std::vector<QAction*> m_actions;
};

}  // namespace settings
