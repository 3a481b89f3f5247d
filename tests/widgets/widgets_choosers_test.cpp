/*
 * Tests two combo box widgets through the box inside them and the signal they emit. The amplitude
 * filter pairs a level in dB with a linear value and can also be stepped by actions; the
 * processing mode widget maps its entries to mode numbers. A signal spy records what was emitted,
 * and the tests empty it between steps so that each count belongs to a single change.
 */
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/ampl_filter_widget.h"
#include "widgets/data_processing_mode_widget.h"

namespace {

// Returns the box found among the widget's children, or null if there is none. The widget owns it,
// so the pointer is good only while the widget lives.
QComboBox* combo_of(QWidget& w)
{
  return w.findChild<QComboBox*>();
}

TEST(AmplFilterWidget, LevelsAndTheirLinearValues)
{
  AmplFilterWidget w;
  QComboBox* combo = combo_of(w);
  ASSERT_NE(combo, nullptr);
  // The linear values follow 22 * 10^(dB / 20), rounded: 21 dB gives 22 * 11.22 = 246.8, so 247,
  // and -15 dB gives 22 * 0.178 = 3.9, so 4.
  const std::pair<int, int> table[] = {{21, 247}, {18, 175}, {15, 124}, {12, 88}, {9, 62},
                                       {6, 44},   {3, 31},   {0, 22},   {-3, 16}, {-6, 11},
                                       {-9, 8},   {-12, 6},  {-15, 4}};
  ASSERT_EQ(combo->count(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(combo->itemText(i), QString::number(table[i].first) + " dB");
    EXPECT_EQ(combo->itemData(i).toInt(), table[i].first);
  }
  // The widget starts at -15 dB, the last entry. The loop below can thus begin at 0 and have a
  // real change at each index; QComboBox reports no change when the same index is set again.
  EXPECT_EQ(combo->currentIndex(), 12);
  EXPECT_EQ(combo->palette().color(QPalette::Text), QColor(Qt::red));

  QSignalSpy spy(&w, &AmplFilterWidget::OnFilterChanged);
  for (int i = 0; i < 13; ++i) {
    combo->setCurrentIndex(i);
    ASSERT_EQ(spy.count(), 1) << i;
    // The signal carries the linear value first and the dB level second.
    EXPECT_EQ(spy.at(0).at(0).toInt(), table[i].second) << table[i].first;
    EXPECT_EQ(spy.at(0).at(1).toInt(), table[i].first);
    EXPECT_EQ(combo->palette().color(QPalette::Text),
              table[i].first == 0 ? QColor(Qt::black) : QColor(Qt::red));
    spy.clear();
  }
}

TEST(AmplFilterWidget, LinearValueOfAnyLevel)
{
  // The function also takes levels that are not in the list: 20 dB gives 22 * 10 = 220, and -30 dB
  // gives 22 * 0.0316 = 0.70, which rounds to 1.
  const std::pair<int, int> table[] = {{-39, 0}, {-40, 0},  {-38, 0}, {-30, 1},
                                       {-20, 2}, {20, 220}, {6, 44}};
  // -39 dB is 22 * 0.0112 = 0.25, which rounds to 0; -40 is below the cut.
  for (auto [db, lin] : table)
    EXPECT_EQ(AmplFilterWidget::linear_from_db(db), lin) << db;
}

TEST(AmplFilterWidget, ActionsStepWithinTheList)
{
  AmplFilterWidget w;
  QComboBox* combo = combo_of(w);
  QSignalSpy spy(&w, &AmplFilterWidget::OnFilterChanged);

  w.Action(AmplFilterWidget::Next);  // already the last entry
  EXPECT_EQ(spy.count(), 0);
  w.Action(AmplFilterWidget::Prev);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(1).toInt(), -12);

  w.Action(AmplFilterWidget::Reset);
  ASSERT_EQ(spy.count(), 1);
  // Reset goes to the 0 dB entry, not to the entry the widget started with.
  EXPECT_EQ(spy.takeFirst(), (QList<QVariant>{22, 0}));
  w.Action(AmplFilterWidget::Reset);  // no change of entry
  EXPECT_EQ(spy.count(), 0);

  combo->setCurrentIndex(0);
  // Choosing the entry above has emitted a signal of its own, which must not count towards the
  // actions.
  spy.clear();
  w.Action(AmplFilterWidget::Prev);  // already the first entry
  w.Action(static_cast<AmplFilterWidget::EAction>(7));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(combo->currentIndex(), 0);
  w.Action(AmplFilterWidget::Next);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst(), (QList<QVariant>{175, 18}));
}

TEST(AmplFilterWidget, CompactHidesTheLabel)
{
  AmplFilterWidget w;
  // isVisible() is false for a child of a hidden window, so without this the check after
  // Compact(true) would prove nothing and the one after Compact(false) would fail.
  w.show();
  QLabel* label = w.findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Ampl: "));
  w.Compact(true);
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(w.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
  w.Compact(false);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(w.layout()->contentsMargins(), QMargins(6, 6, 6, 6));
}

TEST(DataProcessingModeWidget, SetModeEmitsOnceAndShowsTheEntry)
{
  DataProcessingModeWidget w;
  QComboBox* combo = combo_of(w);
  ASSERT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Raster"));

  QSignalSpy spy(&w, &DataProcessingModeWidget::modeChanged);
  struct Case
  {
    int asked;
    int emitted;
    const char* shown;
  };
  // Asking for the current mode emits again, as the second 3 shows. Numbers outside 1 to 4 fall
  // back to mode 1, so 0, 7 and -1 are reported as 1 and shown as Raster.
  const Case cases[] = {{3, 3, "Max"},    {3, 3, "Max"},    {4, 4, "AbsMax"}, {2, 2, "Front"},
                        {0, 1, "Raster"}, {7, 1, "Raster"}, {-1, 1, "Raster"}};
  for (const Case& c : cases) {
    w.SetMode(c.asked);
    ASSERT_EQ(spy.count(), 1) << c.asked;
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), c.emitted);
    EXPECT_EQ(combo->currentText(), QLatin1String(c.shown));
  }
  // A box left with blocked signals would swallow the user's next choice.
  EXPECT_FALSE(combo->signalsBlocked());
}

TEST(DataProcessingModeWidget, UserChoiceEmitsItsMode)
{
  DataProcessingModeWidget w;
  QComboBox* combo = combo_of(w);
  QSignalSpy spy(&w, &DataProcessingModeWidget::modeChanged);
  // Entries count from 0 and modes from 1, so entry 2 is mode 3.
  combo->setCurrentIndex(2);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 3);
  combo->setCurrentIndex(3);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 4);
}

}  // namespace
