/*
 * Checks when a gesture mask, which joins mouse-button bits with keyboard-modifier bits, matches
 * the current input. The fixture shows a small window because a key press sent through it sets the
 * application's modifier state. A table then runs both forms of MatchesGesture: one reads the held
 * buttons from a mouse event and the modifiers from the application, the other gets both as
 * arguments. The application's state outlives a test, so it is put back to no modifiers
 * afterwards.
 */
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "draw_widget/gesture.h"
#include "support/patience.h"

namespace {

using draw_widget::MatchesGesture;

// Same values as the Qt::KeyboardModifier flags, to be or-ed with button bits: kShift | 1 is Shift
// with the left button.
constexpr int kShift = 0x02000000;
constexpr int kCtrl = 0x04000000;
constexpr int kAlt = 0x08000000;
constexpr int kMeta = 0x10000000;

// Puts the application's keyboard state to exactly `mods` by a key press through the window
// system, the way a real key would.
void hold_keys(QWindow* window, Qt::KeyboardModifiers mods)
{
  // Which key is pressed does not matter, just the modifiers it carries. A failed ASSERT below
  // leaves this helper alone; the calling test goes on.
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
  // Button bits 1, 2 and 4 are left, right and middle; 3 is left and right together.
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
    EXPECT_EQ(MatchesGesture(&ev, c.mask), c.expected)
        << "mask " << std::hex << c.mask << " buttons " << int(c.held) << " keys " << int(c.keys);
    // Needs neither event nor application state, so if just the check above fails, the fault lies
    // in how those are read.
    EXPECT_EQ(MatchesGesture(c.mask, c.held, c.keys), c.expected);
  }
}

TEST_F(GestureTest, PressUsesHeldButtonsNotTheCausingOne)
{
  hold_keys(m_window.windowHandle(), Qt::NoModifier);
  // The right button joins a left one already held: buttons() is 1 + 2 = 3, so mask 2 does not
  // match.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                    Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
  EXPECT_FALSE(MatchesGesture(&press, 2));
  EXPECT_TRUE(MatchesGesture(&press, 3));
  // buttons() no longer holds the button being released.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(MatchesGesture(&release, 1));
  EXPECT_FALSE(MatchesGesture(nullptr, 1));
}

}  // namespace
