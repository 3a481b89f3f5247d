// Where a window that was not placed comes up: centred on its parent's frame and on the screen.
#include <QDialog>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/patience.h"
#include "support/wait_until.h"
#include "utils/keep_user_place.h"

namespace {

TEST(CentredFramePlace, CentresTheFrameAndKeepsItOnTheScreen)
{
  const QRect screen(0, 0, 1920, 1080);
  struct Case
  {
    const char* what;
    QRect over;
    QSize size;
    QMargins margins;
    QPoint place;
  };
  const Case cases[] = {
      // A main window of 547x503 at (0,20) with no frame (bare X): a 463x423 lens at (42,60).
      {"bare X", {0, 20, 547, 503}, {463, 423}, {}, {42, 60}},
      // The frame counts: a title bar of 30 and borders of 5 on the main window and the lens.
      {"frame", {100, 100, 557, 538}, {463, 423}, {5, 30, 5, 5}, {142, 140}},
      {"beyond the left and top", {-300, -200, 400, 300}, {463, 423}, {}, {0, 0}},
      {"beyond the right and bottom", {1700, 900, 400, 300}, {463, 423}, {}, {1457, 657}},
      {"larger than the screen", {0, 0, 800, 600}, {2000, 1200}, {}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utils::centred_frame_place(c.over, c.size, c.margins, screen), c.place) << c.what;
}

// On an X server without a window manager the window system reports no frame: a dialog that
// nobody placed comes up centred on its parent window, not 40 px above the centre as QDialog's
// guessed title bar puts it, and stays on the screen.
TEST(KeepUserPlace, AnUnplacedDialogIsCentredOnItsParentsFrame)
{
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const QPoint at : {QPoint(0, 20), QPoint(screen.right() - 300, screen.bottom() - 200)}) {
    SCOPED_TRACE(at.x());
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("parent"));
    parent.setGeometry(QRect(at, QSize(547, 503)));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, test_support::kPatienceMs));
    QDialog dialog(&parent);
    dialog.resize(463, 423);
    utils::keep_user_place(&dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, test_support::kPatienceMs));
    const QRect over = parent.frameGeometry();
    const QRect frame = dialog.frameGeometry();
    if (screen.contains(over)) {
      EXPECT_LE(std::abs(frame.center().x() - over.center().x()), 1);
      EXPECT_LE(std::abs(frame.center().y() - over.center().y()), 1);
    }
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
    // Shown again, it is centred again.
    dialog.hide();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, test_support::kPatienceMs));
    EXPECT_TRUE(test_support::WaitUntil([&] { return dialog.frameGeometry() == frame; }))
        << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
  }
}

}  // namespace
