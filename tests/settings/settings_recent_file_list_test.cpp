/*
 * Tests the recent files list at three levels: the pure reordering of paths, saving through
 * SettingsState, and the menu that displays it. The menu gets a fixed set of actions from prepare,
 * and each aboutToShow refreshes their text, data and visibility from the state's current list.
 * The tests emit that signal themselves, so no menu has to open.
 */
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "settings/recent_file_list.h"
#include "settings/settings.h"

namespace {

using settings::RecentFileList;

// Reads through a newly constructed state, so the result comes from the store and not from the
// object under test.
QStringList stored_list()
{
  settings::SettingsState fresh;
  return fresh.recent_files;
}

class RecentFilesTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // Clears the application's real default store, so the organization and application names
    // should be set to test values before these tests run.
    QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).clear();
  }
};

TEST(RecentFiles, PrependTable)
{
  struct Case
  {
    QStringList before;
    QString path;
    QStringList after;
  };
  const Case cases[] = {
      {{}, "/a.xml", {"/a.xml"}},
      {{"/a.xml", "/b.xml", "/c.xml"}, "/c.xml", {"/c.xml", "/a.xml", "/b.xml"}},
      {{"/a.xml", "/b.xml"}, "/a.xml", {"/a.xml", "/b.xml"}},
      {{"/a.xml", "/b.xml", "/a.xml"}, "/a.xml", {"/a.xml", "/b.xml"}},  // duplicates collapse
      {{"/b.xml", "/x/A.xml"}, "/x/a.xml", {"/x/a.xml", "/b.xml", "/x/A.xml"}},  // case counts
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecentFileList::prepended(c.before, c.path), c.after) << c.path.toStdString();
}

TEST_F(RecentFilesTest, PrependSavesOnlyWhenTheListChanges)
{
  settings::SettingsState state;
  state.recent_files = QStringList{"/r/1.xml", "/r/2.xml", "/r/3.xml"};
  state.language = "ru";  // rides along with the save of the whole state
  RecentFileList::prependToRecentFiles(state, "/r/3.xml");
  EXPECT_EQ(state.recent_files, (QStringList{"/r/3.xml", "/r/1.xml", "/r/2.xml"}));
  EXPECT_EQ(stored_list(), state.recent_files);

  // Already first: nothing is written, so a change made meanwhile stays unsaved.
  state.language = "en";
  RecentFileList::prependToRecentFiles(state, "/r/3.xml");
  EXPECT_EQ(QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName())
                .value("state/language")
                .toString(),
            QStringLiteral("ru"));
}

TEST_F(RecentFilesTest, MenuShowsTenNumberedFileNames)
{
  settings::SettingsState state;
  RecentFileList list(state);
  QMenu menu;
  list.prepare(&menu);
  ASSERT_EQ(menu.actions().size(), 10);

  emit menu.aboutToShow();
  for (QAction* a : menu.actions())
    EXPECT_FALSE(a->isVisible());

  // Counting down puts run 12 at index 0, so index i holds run 12 - i. The fifth entry, i = 4,
  // reads "5 run8.xml".
  for (int i = 12; i >= 1; --i)
    state.recent_files.append(QStringLiteral("/runs/%1/run%1.xml").arg(i));
  emit menu.aboutToShow();
  for (int i = 0; i < 10; ++i) {
    QAction* a = menu.actions().at(i);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->text(), QStringLiteral("%1 run%2.xml").arg(i + 1).arg(12 - i));
    EXPECT_EQ(a->data().toString(), state.recent_files.at(i));
  }
  EXPECT_EQ(state.recent_files.size(), 12);

  QSignalSpy spy(&list, &RecentFileList::openFile);
  // The text shows only the file name, but the signal must carry the full path kept in the
  // action's data.
  menu.actions().at(4)->trigger();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("/runs/8/run8.xml"));

  // The stored list keeps its most recent hundred.
  state.recent_files.clear();
  // Fills the list to its limit with /old/0.xml to /old/99.xml. Prepending one more pushes out the
  // last, leaving /old/98.xml at the back.
  for (int i = 0; i < settings::SettingsState::kMaxRecentFiles; ++i)
    state.recent_files.append(QStringLiteral("/old/%1.xml").arg(i));
  RecentFileList::prependToRecentFiles(state, QStringLiteral("/new.xml"));
  EXPECT_EQ(state.recent_files.size(), settings::SettingsState::kMaxRecentFiles);
  EXPECT_EQ(state.recent_files.front(), QStringLiteral("/new.xml"));
  EXPECT_EQ(state.recent_files.back(), QStringLiteral("/old/98.xml"));

  // Shrinking the list checks that actions shown earlier are hidden again.
  state.recent_files = QStringList{"/only.xml"};
  emit menu.aboutToShow();
  EXPECT_TRUE(menu.actions().at(0)->isVisible());
  EXPECT_FALSE(menu.actions().at(1)->isVisible());
}

}  // namespace
