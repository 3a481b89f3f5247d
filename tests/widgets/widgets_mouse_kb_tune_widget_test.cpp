/*
 * Checks how held mouse buttons and keyboard modifiers are matched against a bit mask, and how six
 * check boxes and that mask follow each other in both directions.
 */
#include <QCheckBox>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "widgets/mouse_kb_tune_widget.h"

namespace {

constexpr int kShift = 0x02000000;
constexpr int kCtrl = 0x04000000;
constexpr int kAlt = 0x08000000;
constexpr int kMeta = 0x10000000;

// The widget's own entry to the gesture rule is the data views' rule.
TEST(MouseKbTuneWidget, TestIsTheViewsGestureRule)
{
  // No real key may be held here: the event carries Shift, yet mask 1 matches and 0x02000001 does
  // not, so the application's keyboard state decides, not the event's modifiers.
  ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
  QMouseEvent left(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::LeftButton,
                   Qt::ShiftModifier);
  EXPECT_TRUE(MouseKbTuneWidget::test(&left, 1));
  EXPECT_FALSE(MouseKbTuneWidget::test(&left, 0x02000001));
  EXPECT_FALSE(MouseKbTuneWidget::test(&left, 2));
  EXPECT_FALSE(MouseKbTuneWidget::test(nullptr, 1));
}

TEST(MouseKbTuneWidget, BoxesFollowTheMask)
{
  MouseKbTuneWidget w;
  const auto boxes = w.findChildren<MouseKbTuneWidget::CB*>();
  ASSERT_EQ(boxes.size(), 6);
  QStringList texts;
  for (auto* b : boxes)
    texts << b->text();
  EXPECT_EQ(texts, (QStringList{"SHIFT", "ALT", "CTRL", "LMB", "RMB", "MMB"}));
  EXPECT_EQ(w.value(), 0);

  QSignalSpy spy(&w, &MouseKbTuneWidget::valueChanged);
  w.setValue(0x0E000007);
  EXPECT_EQ(w.value(), 0x0E000007);
  EXPECT_EQ(spy.count(), 6);  // one per box that changed

  spy.clear();
  w.setValue(kShift | 1);  // four boxes go off
  EXPECT_EQ(w.value(), kShift | 1);
  EXPECT_EQ(spy.count(), 4);

  spy.clear();
  // Meta has no box, so its bit is dropped and the mask reads 0; the two signals are SHIFT and LMB
  // going off.
  w.setValue(kMeta);
  EXPECT_EQ(w.value(), 0);
  EXPECT_EQ(spy.count(), 2);

  spy.clear();
  boxes[1]->click();  // ALT by the user
  EXPECT_EQ(w.value(), kAlt);
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
