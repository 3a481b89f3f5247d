/*
 * Tests how shortcuts travel between the built-in table, hotkeys.ini, the window's actions and the
 * Shortcuts dialog. Load applies the defaults and lets file values override them, while Tune opens
 * the dialog and, on OK, updates the actions and writes the file. Conflicts are checked both as a
 * plain function over key sequences and through the dialog's labels and OK button. The fixture's
 * tests share one file path, so each starts by deleting the file.
 */
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "settings/app_data_path.h"
#include "settings/clearable_key_sequence_edit.h"
#include "settings/hotkey_tune_dlg.h"
#include "settings/settings.h"
#include "settings/settings_hotkeys.h"

namespace {

using settings::HotKeyTuneDlg;
using settings::SettingsHotkeys;

QString hotkeys_file()
{
  return settings::app_data_file(QStringLiteral("hotkeys.ini"));
}

// Finds the row by key so that tests don't depend on table positions. An unknown key throws, which
// fails the test instead of editing a wrong row.
size_t row_of(const char* key)
{
  const auto items = SettingsHotkeys::actionItems();
  for (size_t i = 0; i < items.size(); ++i)
    if (qstrcmp(items[i].key, key) == 0)
      return i;
  throw std::runtime_error(std::string("no row ") + key);
}

// A stand-in for the main window: one named action per table row.
class FakeMainWindow : public QWidget
{
public:
  FakeMainWindow()
  {
    for (const auto& item : SettingsHotkeys::actionItems()) {
      // The window is the parent, which gives it ownership of the action and lets findChild reach
      // it.
      auto* action = new QAction(this);
      action->setObjectName(QString::fromLatin1(item.action));
      addAction(action);
    }
  }
  // An unknown name gives null, and the tests dereference the result unchecked, so the names they
  // pass must exist in the table.
  QAction* action(const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); }
};

class HotkeysTest : public testing::Test
{
protected:
  void SetUp() override { QFile::remove(hotkeys_file()); }

  void write_file(const QByteArray& text)
  {
    QFile f(hotkeys_file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
};

TEST_F(HotkeysTest, TableHas29DistinctRows)
{
  const auto items = SettingsHotkeys::actionItems();
  ASSERT_EQ(items.size(), 29u);
  EXPECT_STREQ(items[0].key, "preferences");
  EXPECT_STREQ(items[14].key, "show_sift_dlg");
  EXPECT_STREQ(items[28].action, "actionShowVideo");
  // Starting j at i + 1 compares each pair once and never a row with itself.
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j) {
      EXPECT_STRNE(items[i].key, items[j].key);
      EXPECT_STRNE(items[i].action, items[j].action);
    }
}

TEST_F(HotkeysTest, DefaultsWithoutAFile)
{
  FakeMainWindow window;
  SettingsHotkeys::Load(window);
  EXPECT_EQ(window.action("actionShowLensUS")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
  EXPECT_EQ(window.action("actionShowNotebook")->shortcut(), QKeySequence(QStringLiteral("Alt+N")));
  EXPECT_TRUE(window.action("actionKnownDataList")->shortcut().isEmpty());
  EXPECT_EQ(window.action("actionOpen")->shortcut(),
            QKeySequence::keyBindings(QKeySequence::Open).value(0));
  EXPECT_FALSE(QFile::exists(hotkeys_file()));  // loading writes nothing
}

TEST_F(HotkeysTest, FileValuesOverrideDefaults)
{
  // An empty value differs from an absent key: show_lens= removes the default Ctrl+L, while the
  // unlisted notebook row keeps its Alt+N.
  write_file("[Hotkeys]\nshow_lens=\nshow_video=Ctrl+Shift+V\nzoom_in=F7\n");
  FakeMainWindow window;
  SettingsHotkeys::Load(window);
  EXPECT_TRUE(window.action("actionShowLensUS")->shortcut().isEmpty());
  EXPECT_EQ(window.action("actionShowVideo")->shortcut(),
            QKeySequence(QStringLiteral("Ctrl+Shift+V")));
  EXPECT_EQ(window.action("actionZoomIn")->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_EQ(window.action("actionShowNotebook")->shortcut(), QKeySequence(QStringLiteral("Alt+N")));
}

TEST(HotkeyConflicts, PairsOfEqualNonEmptySequences)
{
  const QKeySequence a(Qt::Key_F1), b(Qt::Key_F2), none;
  struct Case
  {
    std::vector<QKeySequence> keys;
    std::vector<int> partner;
  };
  // The result holds, for each row, the index of a row with the same sequence, or -1. For {a, a,
  // a} the pairs (0,1), (0,2), (1,2) taken in turn leave row 0 with 2, row 1 with 2 and row 2 with
  // 1.
  const Case cases[] = {
      {{a, b, none}, {-1, -1, -1}},
      {{none, none}, {-1, -1}},
      {{a, b, a}, {2, -1, 0}},
      {{a, a, a}, {2, 2, 1}},  // a row keeps the partner of the last pair that marked it
      {{QKeySequence(Qt::Key_F1, Qt::Key_F2), a}, {-1, -1}},  // whole sequences compared
  };
  for (const Case& c : cases)
    EXPECT_EQ(HotKeyTuneDlg::conflicts(c.keys), c.partner);
}

TEST_F(HotkeysTest, DialogMarksConflictsAndClearingResolvesThem)
{
  settings::SettingsState state;
  // One empty sequence per table row. Empty sequences don't conflict with each other, so OK starts
  // enabled.
  std::vector<QKeySequence> keys(SettingsHotkeys::actionItems().size());
  HotKeyTuneDlg dialog(nullptr, state, keys);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shortcuts"));
  QPushButton* ok = dialog.buttons()->button(QDialogButtonBox::Ok);
  EXPECT_TRUE(ok->isEnabled());

  const size_t in = row_of("zoom_in"), out = row_of("zoom_out");
  dialog.editors()[in]->setKeySequence(QKeySequence(Qt::Key_F9));
  dialog.editors()[out]->setKeySequence(QKeySequence(Qt::Key_F9));
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_EQ(dialog.label(in)->styleSheet(), QStringLiteral("QLabel { color: red; }"));
  EXPECT_EQ(dialog.label(out)->styleSheet(), QStringLiteral("QLabel { color: red; }"));
  EXPECT_EQ(dialog.label(in)->toolTip(), QStringLiteral("Conflict with: Zoom Out"));
  EXPECT_EQ(dialog.label(out)->toolTip(), QStringLiteral("Conflict with: Zoom in"));

  // editors() yields the inner edit, whose parent is the composite widget that owns the clear
  // button. The cast gives null if that nesting changes, hence the assertion before its use.
  auto* clearable =
      qobject_cast<settings::ClearableKeySequenceEdit*>(dialog.editors()[out]->parentWidget());
  ASSERT_NE(clearable, nullptr);
  // Only the zoom_out row is cleared, yet the zoom_in label must lose its mark too, so one edit
  // has to refresh the other rows as well.
  clearable->clearButton()->click();
  EXPECT_TRUE(dialog.editors()[out]->keySequence().isEmpty());
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(dialog.label(in)->styleSheet(), QStringLiteral("QLabel { color: black; }"));
  EXPECT_TRUE(dialog.label(out)->toolTip().isEmpty());
}

TEST_F(HotkeysTest, ConflictsPresentAtOpeningAreMarked)
{
  settings::SettingsState state;
  std::vector<QKeySequence> keys(SettingsHotkeys::actionItems().size());
  // The clash is already in the keys passed in and no editor is touched, so the marking has to
  // happen while the dialog is constructed.
  keys[0] = keys[5] = QKeySequence(Qt::Key_F3);
  HotKeyTuneDlg dialog(nullptr, state, keys);
  EXPECT_FALSE(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
  EXPECT_EQ(dialog.label(0)->toolTip(), QStringLiteral("Conflict with: Next page"));
}

TEST_F(HotkeysTest, ClearButtonShowsOnlyForASequence)
{
  settings::ClearableKeySequenceEdit edit;
  // isVisible() is false for children of a hidden widget, so without show() the later check for a
  // visible button would fail.
  edit.show();
  EXPECT_FALSE(edit.clearButton()->isVisible());
  edit.editor()->setKeySequence(QKeySequence(Qt::Key_F4));
  EXPECT_TRUE(edit.clearButton()->isVisible());
  EXPECT_EQ(edit.clearButton()->text(), QString::fromUtf8("\xe2\x9c\x95"));
  edit.clearButton()->click();
  EXPECT_FALSE(edit.clearButton()->isVisible());
  EXPECT_TRUE(edit.editor()->keySequence().isEmpty());
}

// Runs `act` on the Shortcuts dialog once Tune has opened it.
void when_dialog_opens(std::function<void(HotKeyTuneDlg&)> act)
{
  // The zero timer fires only when an event loop runs, which is the dialog's own modal loop. So
  // this must be called before Tune, and act must close the dialog or Tune won't return. The
  // lambda copies act because this function has returned by then.
  QTimer::singleShot(0, [act] {
    auto* d = qobject_cast<HotKeyTuneDlg*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves only this lambda, not the test that scheduled it.
    ASSERT_NE(d, nullptr);
    act(*d);
  });
}

TEST_F(HotkeysTest, OkWritesEveryRowAndKeepsForeignKeys)
{
  write_file("[Hotkeys]\nmy_own=Ctrl+M\n");
  settings::SettingsState state;
  FakeMainWindow window;
  SettingsHotkeys::Load(window);

  when_dialog_opens([](HotKeyTuneDlg& d) {
    d.editors()[row_of("show_video")]->setKeySequence(QKeySequence(Qt::Key_F11));
    d.accept();
  });
  EXPECT_TRUE(SettingsHotkeys::Tune(window, state, {}));
  EXPECT_EQ(window.action("actionShowVideo")->shortcut(), QKeySequence(Qt::Key_F11));
  // The geometry is stored on OK here and on Cancel in the next test.
  EXPECT_FALSE(state.hotkeys_geometry.isEmpty());

  QSettings file(hotkeys_file(), QSettings::IniFormat);
  file.beginGroup("Hotkeys");
  // The 29 table rows plus my_own, which the table doesn't know and saving must leave in place.
  EXPECT_EQ(file.childKeys().size(), 30);
  EXPECT_EQ(file.value("my_own").toString(), QStringLiteral("Ctrl+M"));
  EXPECT_EQ(file.value("show_video").toString(), QStringLiteral("F11"));
  EXPECT_EQ(file.value("show_lens").toString(), QStringLiteral("Ctrl+L"));
  // A row without a shortcut is written as an empty value. The contains() check is needed because
  // value() would also give an empty string for a missing key.
  EXPECT_TRUE(file.contains("knownDataList"));
  EXPECT_EQ(file.value("knownDataList").toString(), QString());
  file.endGroup();

  // What was written reads back as the same shortcuts.
  FakeMainWindow again;
  SettingsHotkeys::Load(again);
  for (const auto& item : SettingsHotkeys::actionItems())
    EXPECT_EQ(again.action(item.action)->shortcut(), window.action(item.action)->shortcut())
        << item.key;
}

TEST_F(HotkeysTest, CancelChangesNothingButTheGeometry)
{
  settings::SettingsState state;
  FakeMainWindow window;
  SettingsHotkeys::Load(window);
  when_dialog_opens([](HotKeyTuneDlg& d) {
    d.editors()[row_of("show_lens")]->clear();
    // An explicit size gives the second dialog below something definite to restore.
    d.resize(420, 310);
    d.reject();
  });
  EXPECT_FALSE(SettingsHotkeys::Tune(window, state, {}));
  EXPECT_EQ(window.action("actionShowLensUS")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
  EXPECT_FALSE(QFile::exists(hotkeys_file()));
  ASSERT_FALSE(state.hotkeys_geometry.isEmpty());

  // Only the state links the two dialogs, so the matching size shows that the constructor restores
  // the saved geometry.
  HotKeyTuneDlg next(nullptr, state, {});
  EXPECT_EQ(next.size(), QSize(420, 310));
}

}  // namespace
