/*
 * Exercises preset scales on their way from the stored file to the widget's actions and through
 * the editor dialog back to the file. Lengths are held in millimetres, shown in a unit picked by
 * size, and edited in whole metres. The fixture deletes scales.ini before each of its tests, so a
 * test that needs stored presets saves them before it constructs the widget. The popup menu and
 * the modal editor hold up their caller, so the tests queue a zero-delay timer first and act from
 * inside the nested event loop.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include "settings/app_data_path.h"
#include "settings/scales_storage.h"
#include "settings/settings.h"
#include "widgets/scale_tune_dlg.h"
#include "widgets/scale_widget.h"
#include "support/patience.h"

namespace {

using Scale = ScaleWidget::Scale;

std::vector<int> values_of(const std::vector<Scale>& scales)
{
  std::vector<int> v;
  for (const Scale& s : scales)
    v.push_back(s.value);
  return v;
}

class ScaleWidgetTest : public testing::Test
{
protected:
  // Removes the file before each test and not after, so a test starts from an empty store whatever
  // the one before it saved.
  void SetUp() override { QFile::remove(settings::app_data_file(QStringLiteral("scales.ini"))); }
};

TEST(ScaleFormat, ReadableUnits)
{
  // The unit is chosen from the raw value before rounding: 999999 stays in metres and reads "1000
  // m", while 1000000 becomes "1 km". At most one decimal is shown, so 1050 reads "1 m", and from
  // 1000000000 up only dashes appear.
  const std::pair<int, const char*> cases[] = {
      {5, "5 mm"},           {999, "999 mm"},     {1000, "1 m"},       {1050, "1 m"},
      {1500, "1.5 m"},       {9900, "9.9 m"},     {15000, "15 m"},     {999999, "1000 m"},
      {1000000, "1 km"},     {1500000, "1.5 km"}, {25000000, "25 km"}, {999999999, "1000 km"},
      {1000000000, "-----"}, {0, "0 mm"},
  };
  for (auto [mm, text] : cases)
    EXPECT_EQ(ScaleWidget::format_value(mm), QString::fromUtf8(text)) << mm;
}

// A translator that puts its prefix before every text of the scale widget.
class PrefixTranslator : public QTranslator
{
public:
  explicit PrefixTranslator(QString prefix) : m_prefix(std::move(prefix)) {}
  // A QTranslator with no file loaded reports itself empty, and installTranslator returns false
  // for an empty one, so this override is what lets the assertion on installing pass.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* = nullptr,
                    int = -1) const override
  {
    // A null string tells Qt that there is no translation here, so texts of other contexts fall
    // back to their source.
    return qstrcmp(context, "ScaleWidget") == 0 ? m_prefix + QString::fromUtf8(source) : QString();
  }

private:
  QString m_prefix;
};

TEST(ScaleFormat, UnitsFollowTheTranslatorOfTheMoment)
{
  // Each translator in turn, then none: every unit in the language installed at the call.
  for (const QString& prefix : {QStringLiteral("first-"), QStringLiteral("second-"), QString()}) {
    SCOPED_TRACE(prefix.toStdString());
    PrefixTranslator translator(prefix);
    // The last pass has an empty prefix and installs nothing, so it expects the plain units again;
    // a unit text cached from an earlier pass would fail here.
    if (!prefix.isEmpty()) {
      ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    }
    EXPECT_EQ(ScaleWidget::format_value(5), "5 " + prefix + "mm");
    EXPECT_EQ(ScaleWidget::format_value(1500), "1.5 " + prefix + "m");
    EXPECT_EQ(ScaleWidget::format_value(25000000), "25 " + prefix + "km");
    QCoreApplication::removeTranslator(&translator);
  }
}

TEST_F(ScaleWidgetTest, EmptyStoreGivesTheBuiltInPresetsAsActions)
{
  ScaleWidget w;
  const std::vector<int> builtin{1000,  5000,   10000,  15000,  30000,
                                 50000, 100000, 200000, 300000, 500000};
  EXPECT_EQ(values_of(w.scales()), builtin);
  ASSERT_EQ(w.actions().size(), 10);
  EXPECT_EQ(w.actions().at(3)->text(), QStringLiteral("15 m"));
  EXPECT_TRUE(settings::ScalesStorage::load().empty());  // not written by merely using them

  QSignalSpy spy(&w, &ScaleWidget::ScaleChanged);
  w.actions().at(3)->trigger();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 15000);
}

TEST_F(ScaleWidgetTest, StoredPresetsWithShortcuts)
{
  settings::ScalesStorage::save(
      {{2000, QKeySequence(QStringLiteral("Ctrl+2"))}, {7000, QKeySequence()}});
  ScaleWidget w;
  EXPECT_EQ(values_of(w.scales()), (std::vector<int>{2000, 7000}));
  ASSERT_EQ(w.actions().size(), 2);
  EXPECT_EQ(w.actions().at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
  EXPECT_TRUE(w.actions().at(1)->shortcut().isEmpty());
}

TEST_F(ScaleWidgetTest, SetScaleShowsWithoutEmitting)
{
  ScaleWidget w;
  QSignalSpy spy(&w, &ScaleWidget::ScaleChanged);
  // The two labels are told apart by index alone: 0 is the fixed caption, 1 the value, which shows
  // dashes until the first SetScale.
  const QList<QLabel*> labels = w.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Scale: "));
  EXPECT_EQ(labels[1]->text(), QStringLiteral("-------"));
  // Zero and negative scales are raised to 1 mm by SetScale itself, since format_value(0) gives "0
  // mm".
  const std::pair<int, const char*> cases[] = {
      {15000, "15 m"}, {0, "1 mm"}, {-300, "1 mm"}, {1500, "1.5 m"}};
  for (auto [scale, text] : cases) {
    w.SetScale(scale);
    EXPECT_EQ(labels[1]->text(), QString::fromUtf8(text));
  }
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(ScaleWidgetTest, ClickPopsUpThePresetsAndShortcutsChooseThem)
{
  settings::ScalesStorage::save(
      {{2000, QKeySequence(QStringLiteral("Ctrl+2"))}, {7000, QKeySequence()}});
  ScaleWidget w;
  w.show();
  // A shortcut with the default window context fires only while its window is active, so the key
  // click must wait for activation.
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w, test_support::kPatienceMs));
  QSignalSpy spy(&w, &ScaleWidget::ScaleChanged);

  QTest::keyClick(w.windowHandle(), Qt::Key_2, Qt::ControlModifier);
  ASSERT_EQ(spy.count(), 1) << (QApplication::activeWindow() == &w);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 2000);

  int shown = -1;
  // Queued before the click because the click doesn't return while the menu is open; the timer
  // then fires inside the menu's own loop. If no menu is up, the assertion leaves only this lambda
  // and `shown` stays -1, which fails the check after the click.
  QTimer::singleShot(0, [&shown] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    shown = menu->actions().size();
    menu->actions().at(1)->trigger();
    // Triggering an action from code doesn't close the menu, so it is closed here to let the mouse
    // click return.
    menu->close();
  });
  QTest::mouseClick(&w, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 7000);
}

TEST(ScaleIcons, BuiltInImagesAreThere)
{
  ScaleWidget w;
  ScaleTuneDialog d(nullptr, {{1000, QKeySequence()}});
  EXPECT_FALSE(w.findChild<QPushButton*>()->icon().isNull());
  for (const char* name : {":/images/main.png", ":/images/tune-256.png", ":/images/up-40-256.png",
                           ":/images/down-83-256.png", ":/images/clear-31-256.png",
                           ":/images/trash-18-256.png", ":/images/add-56-256.png"})
    EXPECT_FALSE(QImage(QString::fromLatin1(name)).isNull()) << name;
  EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("pb_add"))->icon().isNull());
}

// The widgets of row `r` of the editor's grid.
struct Row
{
  QPushButton* up;
  QPushButton* down;
  QSpinBox* spin;
  QKeySequenceEdit* key;
  QPushButton* clear;
  QPushButton* trash;
};

// Relies on every row filling exactly six cells. The items are counted because a QGridLayout's
// rowCount() doesn't shrink when rows are emptied.
int row_count(ScaleTuneDialog& d)
{
  auto* grid = d.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
  return grid->count() / 6;
}

// Looks the widgets up afresh on each call, so a test should call it again after a move, add or
// removal instead of keeping an old Row. `r` must be below row_count(), as itemAtPosition returns
// null for an empty cell.
Row row(ScaleTuneDialog& d, int r)
{
  auto* grid = d.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
  auto at = [&](int c) { return grid->itemAtPosition(r, c)->widget(); };
  return Row{qobject_cast<QPushButton*>(at(0)), qobject_cast<QPushButton*>(at(1)),
             qobject_cast<QSpinBox*>(at(2)),    qobject_cast<QKeySequenceEdit*>(at(3)),
             qobject_cast<QPushButton*>(at(4)), qobject_cast<QPushButton*>(at(5))};
}

TEST(ScaleTuneDialog, RowsEditMoveAddAndRemove)
{
  ScaleTuneDialog d(nullptr,
                    {{1000, QKeySequence(QStringLiteral("Ctrl+1"))}, {5500, QKeySequence()}});
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Tune Scales"));
  EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
  ASSERT_EQ(row_count(d), 2);
  EXPECT_FALSE(row(d, 0).up->isEnabled());
  EXPECT_TRUE(row(d, 0).down->isEnabled());
  EXPECT_TRUE(row(d, 1).up->isEnabled());
  EXPECT_FALSE(row(d, 1).down->isEnabled());
  // The editor works in whole metres, so 5500 mm is cut to 5.
  EXPECT_EQ(row(d, 1).spin->value(), 5);
  EXPECT_EQ(row(d, 1).spin->suffix(), QString::fromUtf8(" \xd0\xbc"));
  EXPECT_EQ(row(d, 1).spin->minimum(), 1);
  EXPECT_EQ(row(d, 1).spin->maximum(), 1000);

  // An edit in one row survives a move started from another row.
  row(d, 1).spin->setValue(42);
  // Moving row 0 down swaps the two rows: the unsaved 42 goes to the top, and 1 m moves to the
  // bottom together with its shortcut.
  row(d, 0).down->click();
  ASSERT_EQ(row_count(d), 2);
  EXPECT_EQ(row(d, 0).spin->value(), 42);
  EXPECT_EQ(row(d, 1).spin->value(), 1);
  EXPECT_EQ(row(d, 1).key->keySequence(), QKeySequence(QStringLiteral("Ctrl+1")));

  row(d, 1).clear->click();
  EXPECT_TRUE(row(d, 1).key->keySequence().isEmpty());

  d.findChild<QPushButton*>(QStringLiteral("pb_add"))->click();
  ASSERT_EQ(row_count(d), 3);
  EXPECT_EQ(row(d, 2).spin->value(), 15);
  EXPECT_TRUE(row(d, 2).key->keySequence().isEmpty());

  // Removes the 42 m row, leaving 1 and 15; the last row's down button must be disabled anew.
  row(d, 0).trash->click();
  ASSERT_EQ(row_count(d), 2);
  EXPECT_FALSE(row(d, 1).down->isEnabled());

  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // Items come back in millimetres, 1 m as 1000 and 15 m as 15000, and the shortcut cleared above
  // stays empty.
  EXPECT_EQ(d.items(), (std::vector<Scale>{{1000, QKeySequence()}, {15000, QKeySequence()}}));
}

TEST(ScaleTuneDialog, OneRowHasBothMovesDisabled)
{
  ScaleTuneDialog d(nullptr, {{3000, QKeySequence()}});
  ASSERT_EQ(row_count(d), 1);
  EXPECT_FALSE(row(d, 0).up->isEnabled());
  EXPECT_FALSE(row(d, 0).down->isEnabled());
}

// Runs `act` on the editor once showSettings has opened it.
void when_editor_opens(std::function<void(ScaleTuneDialog&)> act)
{
  // Must be called before showSettings, which blocks until the dialog closes. `act` is captured by
  // copy because it runs after this function has returned, and it has to accept or reject the
  // dialog or showSettings would not come back.
  QTimer::singleShot(0, [act] {
    auto* d = qobject_cast<ScaleTuneDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    act(*d);
  });
}

TEST_F(ScaleWidgetTest, AcceptedEditorStoresTheListAndCancelKeepsIt)
{
  // Declared before the widget so that it outlives the widget holding its address.
  settings::SettingsState state;
  ScaleWidget w(nullptr, {{}, &state});

  when_editor_opens([](ScaleTuneDialog& d) {
    d.resize(333, 222);
    d.reject();
  });
  w.showSettings();
  EXPECT_EQ(w.scales().size(), 10u);
  EXPECT_TRUE(settings::ScalesStorage::load().empty());
  EXPECT_FALSE(state.scale_dlg_geometry.isEmpty());  // kept even on Cancel

  // Delete every row and accept: an empty list, stored, no actions left.
  when_editor_opens([](ScaleTuneDialog& d) {
    // `left` bounds the loop by the starting number of rows, so a trash button that removes
    // nothing ends in a failed check and not an endless loop.
    for (int left = row_count(d); left > 0 && row_count(d) > 0; --left)
      row(d, 0).trash->click();
    d.accept();
  });
  w.showSettings();
  EXPECT_TRUE(w.scales().empty());
  EXPECT_TRUE(w.actions().isEmpty());
  QSettings file(settings::app_data_file(QStringLiteral("scales.ini")), QSettings::IniFormat);
  EXPECT_EQ(file.value("scales/size").toInt(), 0);

  // At the next start the built-in presets return.
  ScaleWidget next;
  // The stored empty list reads the same as no list, so deleting every preset lasts only for the
  // widget that did it.
  EXPECT_EQ(next.scales().size(), 10u);
}

}  // namespace
