#include <QCheckBox>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "widgets/mouse_kb_tune_widget.h"
#include "support/patience.h"

namespace {

constexpr int kShift = 0x02000000;
constexpr int kCtrl = 0x04000000;
constexpr int kAlt = 0x08000000;
constexpr int kMeta = 0x10000000;

// Puts the application's keyboard state to exactly `mods` by a key press through the window
// system, the way a real key would.
void hold_keys(QWindow* window, Qt::KeyboardModifiers mods)
{
  QTest::sendKeyEvent(QTest::Press, window, Qt::Key_A, QString(), mods);
  ASSERT_EQ(QGuiApplication::keyboardModifiers(), mods);
}

class GestureTest : public testing::Test
{
protected:
  void SetUp() override
  {
    m_window.resize(50, 50);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, test_support::kPatienceMs));
  }
  void TearDown() override { hold_keys(m_window.windowHandle(), Qt::NoModifier); }

  QWidget m_window;
};

struct Case
{
  int mask;
  Qt::MouseButtons held;
  Qt::KeyboardModifiers keys;
  bool expected;
};

TEST_F(GestureTest, MatchesHeldButtonsAndApplicationModifiersExactly)
{
  const Case cases[] = {
      {0, Qt::LeftButton, Qt::NoModifier, false},  // no gesture
      {0, Qt::NoButton, Qt::NoModifier, false},
      {kShift, Qt::LeftButton, Qt::ShiftModifier, false},  // keys only
      {1, Qt::LeftButton, Qt::NoModifier, true},
      {1, Qt::LeftButton, Qt::ShiftModifier, false},                 // extra key
      {1, Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},  // extra button
      {1, Qt::NoButton, Qt::NoModifier, false},                      // release
      {kShift | 1, Qt::LeftButton, Qt::ShiftModifier, true},
      {kShift | 1, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, false},
      {kShift | 1, Qt::LeftButton, Qt::NoModifier, false},
      {3, Qt::LeftButton | Qt::RightButton, Qt::NoModifier, true},
      {3, Qt::LeftButton, Qt::NoModifier, false},
      {4 | kCtrl | kAlt, Qt::MiddleButton, Qt::ControlModifier | Qt::AltModifier, true},
      {4 | kCtrl, Qt::MiddleButton, Qt::AltModifier, false},
      {kMeta | 1, Qt::LeftButton, Qt::NoModifier, true},  // Meta ignored
      {1, Qt::LeftButton, Qt::MetaModifier | Qt::KeypadModifier, true},
      {2, Qt::RightButton | Qt::BackButton, Qt::NoModifier, true},  // bit 3 ignored
  };
  for (const Case& c : cases) {
    hold_keys(m_window.windowHandle(), c.keys);
    // The event's own modifiers are deliberately the opposite of the held keys: only the
    // application's state counts.
    const Qt::KeyboardModifiers event_mods =
        c.keys == Qt::NoModifier ? Qt::KeyboardModifiers(Qt::ShiftModifier) : Qt::NoModifier;
    QMouseEvent ev(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, c.held,
                   event_mods);
    EXPECT_EQ(MouseKbTuneWidget::test(&ev, c.mask), c.expected)
        << "mask " << std::hex << c.mask << " buttons " << int(c.held) << " keys " << int(c.keys);
    EXPECT_EQ(MouseKbTuneWidget::matches(c.mask, c.held, c.keys), c.expected);
  }
}

TEST_F(GestureTest, PressUsesHeldButtonsNotTheCausingOne)
{
  hold_keys(m_window.windowHandle(), Qt::NoModifier);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                    Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
  EXPECT_FALSE(MouseKbTuneWidget::test(&press, 2));
  EXPECT_TRUE(MouseKbTuneWidget::test(&press, 3));
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(MouseKbTuneWidget::test(&release, 1));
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
  w.setValue(kMeta);
  EXPECT_EQ(w.value(), 0);
  EXPECT_EQ(spy.count(), 2);

  spy.clear();
  boxes[1]->click();  // ALT by the user
  EXPECT_EQ(w.value(), kAlt);
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
