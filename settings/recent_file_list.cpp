/*
 * Keeps a fixed set of menu actions and refills them from the stored list whenever the menu is
 * about to show, so a changed list needs no notification. Each action carries its full path as
 * data, which openRecentFile reads back and emits. The static functions update the list itself and
 * need no menu.
 */
#include "settings/recent_file_list.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "settings/settings.h"

namespace settings {

RecentFileList::RecentFileList(SettingsState& state, QObject* parent)
    : QObject(parent), m_state(state)
{}

void RecentFileList::prepare(QMenu* menu)
{
  for (int i = 0; i < kShown; ++i) {
    QAction* action = menu->addAction(QString());
    action->setShortcut(QKeySequence());
    connect(action, &QAction::triggered, this, &RecentFileList::openRecentFile);
    action->setVisible(false);
    m_actions.push_back(action);
  }
  connect(menu, &QMenu::aboutToShow, this, &RecentFileList::updateRecentFileActions);
}

void RecentFileList::updateRecentFileActions()
{
  const QStringList& files = m_state.recent_files;
  const int n = std::min<int>(files.size(), int(m_actions.size()));
  for (int i = 0; i < n; ++i) {
    QAction* action = m_actions[size_t(i)];
    // The file name is inserted by the last arg call, so a "%1" inside it is not taken for a
    // placeholder.
    action->setText(QStringLiteral("%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
    action->setData(files[i]);
    action->setVisible(true);
  }
  // Hides actions left over from a longer list; with 3 files, the actions at 3 to 9 are hidden.
  for (size_t i = size_t(n); i < m_actions.size(); ++i)
    m_actions[i]->setVisible(false);
}

void RecentFileList::openRecentFile()
{
  // The sender tells which action fired, so a direct call, which has no sender, emits nothing.
  if (auto* action = qobject_cast<QAction*>(sender()))
    emit openFile(action->data().toString());
}

QStringList RecentFileList::prepended(const QStringList& list, const QString& path)
{
  QStringList result = list;
  // Removal comes before the insertion, or the new entry would go too: {a, b, c} with c becomes
  // {c, a, b}.
  result.removeAll(path);
  result.prepend(path);
  return result;
}

void RecentFileList::prependToRecentFiles(SettingsState& state, const QString& path)
{
  QStringList updated = prepended(state.recent_files, path);
  while (updated.size() > SettingsState::kMaxRecentFiles)
    updated.removeLast();
  // Compared after trimming, so reopening the file already at the top normally writes nothing.
  if (updated == state.recent_files)
    return;
  state.recent_files = std::move(updated);
  state.save();
}

}  // namespace settings
