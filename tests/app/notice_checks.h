#pragma once

// The status bar's notices beside its position slider, checked the same in each language.

#include <algorithm>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QObject>
#include <QSplitter>
#include <QStringList>
#include <QToolTip>
#include <gtest/gtest.h>

#include "app/main_window_form.h"
#include "app/mainwindow.h"
#include "app/notice_label.h"
#include "app/status_bar.h"
#include "draw_widget/draw_data_widget.h"
#include "widgets/data_position_widget.h"
#include "support/wait_until.h"

// The notices take no room of the status bar: the slider has the bar's room left of the
// read-outs whatever they say, and stays where the user aims when they come and go. They stand
// over the data view's top edge, each drawn whole (its red letters in a picture of their line),
// with a line between the two when both show side by side: at the first start's 547 px, at
// 800 px and at an inspector's full-screen width. `server_text` and `unreadable_text` are the
// texts expected, the second for 12345 blocks. The window's size and splitter are put back.
inline void ExpectNoticesLeaveTheSliderItsWidthAndPlace(MainWindow* window,
                                                        const QString& server_text,
                                                        const QString& unreadable_text)
{
  StatusBar& bar = *window->ui->statusbar;
  bar.SetServerAnswering(false);
  auto* server = window->findChild<NoticeLabel*>(QStringLiteral("server"));
  auto* unreadable = window->findChild<NoticeLabel*>(QStringLiteral("unreadable"));
  auto* line = window->findChild<QFrame*>(QStringLiteral("notice_line"));
  ASSERT_TRUE(server && unreadable && line);
  const QSize before = window->size();
  const QByteArray splitter = window->ui->data_area_splitter->saveState();
  DataPositionWidget* slider = bar.position_slider;
  QWidget* view = window->ui->widget_data_draw;
  const auto slider_place = [&] {
    bar.layout()->activate();
    return QRect(slider->mapTo(window, QPoint(0, 0)), slider->size());
  };
  auto* first_read_out = bar.findChild<QLabel*>(QStringLiteral("path"));
  ASSERT_NE(first_read_out, nullptr);

  for (const int width : {547, 800, 1920}) {
    SCOPED_TRACE(width);
    window->resize(width, 503);
    ASSERT_TRUE(test_support::WaitUntil([&] { return window->width() == width; }));
    bar.SetServerAnswering(true);
    bar.SetUnreadableBlocks(0);
    const QRect alone = slider_place();
    // Nothing of the bar stands left of the slider: it reaches from the bar's left to the
    // read-outs.
    EXPECT_LE(slider->mapTo(&bar, QPoint(0, 0)).x(), 12);
    EXPECT_GE(alone.right() + 12, first_read_out->mapTo(window, QPoint(0, 0)).x());
    bar.SetOpening(QStringLiteral("/runs/2026/standard.xml"));
    EXPECT_EQ(slider_place(), alone) << "the slider moved for the opening's notice";
    bar.SetOpening(QString());
    bar.SetServerAnswering(false);
    EXPECT_EQ(slider_place(), alone) << "the slider moved for one notice";
    bar.SetUnreadableBlocks(12345);
    EXPECT_EQ(slider_place(), alone) << "the slider moved for two notices";
    bar.SetServerAnswering(true);
    EXPECT_EQ(slider_place(), alone) << "the slider moved for the other notice";
    bar.SetServerAnswering(false);
    EXPECT_EQ(server->text(), server_text);
    EXPECT_EQ(unreadable->text(), unreadable_text);

    QWidget* notices = server->parentWidget();
    const QImage picture = notices->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    for (NoticeLabel* notice : {server, unreadable}) {
      SCOPED_TRACE(notice->objectName().toStdString());
      ASSERT_TRUE(notice->isVisible());
      EXPECT_FALSE(notice->cut());
      const QRect box = notice->geometry();
      EXPECT_TRUE(view->rect().contains(QRect(notice->mapTo(view, QPoint(0, 0)), box.size())));
      const int text_width = notice->fontMetrics().horizontalAdvance(notice->text());
      EXPECT_GE(box.width(), text_width);
      int red = 0;
      for (int y = int(box.top() * scale); y < int((box.bottom() + 1) * scale); ++y)
        for (int x = int(box.left() * scale); x < int((box.right() + 1) * scale); ++x) {
          const QColor c = picture.pixelColor(x, y);
          red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
      EXPECT_GT(red, text_width / 4) << "the notice's letters are not in the picture";
    }
    if (line->isVisible()) {
      EXPECT_GE(line->x(), server->geometry().right());
      EXPECT_LE(line->geometry().right(), unreadable->x());
    }
  }
  bar.SetUnreadableBlocks(0);
  EXPECT_FALSE(line->isVisible());
  // The window stores its size and its splitter when it closes: the tests after this one start
  // as before.
  window->resize(before);
  EXPECT_TRUE(test_support::WaitUntil([&] { return window->size() == before; }));
  window->ui->data_area_splitter->restoreState(splitter);
}

// The opening's notice at the first start's 547 px says what it opens: the passport's file name
// and `close_words` (the words about Close) are drawn whole on the notice's lines over the data
// view, a long folder cut in the middle, and the whole text is its tool tip. Each notice shows
// its tool tip where the mouse stands on it (the unreadable blocks' explanation among them), and
// a mouse move over a notice still reaches the view. The window's size is put back.
inline void ExpectTheOpeningNoticeNamesItsFile(MainWindow* window, const QString& close_words)
{
  StatusBar& bar = *window->ui->statusbar;
  auto* opening = window->findChild<NoticeLabel*>(QStringLiteral("opening"));
  auto* unreadable = window->findChild<NoticeLabel*>(QStringLiteral("unreadable"));
  ASSERT_TRUE(opening && unreadable);
  QWidget* view = window->ui->widget_data_draw;
  const QSize before = window->size();
  window->resize(547, 503);
  ASSERT_TRUE(test_support::WaitUntil([&] { return window->width() == 547; }));

  const QString name = QStringLiteral("inspection-run-0042.xml");
  const QString path =
      QStringLiteral("/srv/recordings/2026/december/the-long-line-north-of-the-river/") + name;
  bar.SetOpening(path);
  bar.SetUnreadableBlocks(7);
  ASSERT_TRUE(opening->isVisible());
  ASSERT_TRUE(unreadable->isVisible());

  const QStringList lines = opening->shown_lines();
  const QString shown = lines.join(QLatin1Char('\n'));
  EXPECT_TRUE(shown.contains(name)) << shown.toStdString();
  EXPECT_TRUE(shown.contains(close_words)) << shown.toStdString();
  EXPECT_TRUE(opening->toolTip().contains(path)) << "the whole text is not in the tool tip";
  // Every line within the notice, the notice within the view and tall enough for its lines,
  // each line's red letters in a picture of it.
  const QFontMetrics metrics = opening->fontMetrics();
  const QRect room = opening->contentsRect();
  for (const QString& line : lines)
    EXPECT_LE(metrics.horizontalAdvance(line), room.width()) << line.toStdString();
  EXPECT_TRUE(view->rect().contains(QRect(opening->mapTo(view, QPoint(0, 0)), opening->size())));
  EXPECT_GE(room.height(), int(lines.size()) * metrics.height());
  const QImage picture = opening->grab().toImage();
  const qreal scale = picture.devicePixelRatio();
  const int top = room.top() + (room.height() - int(lines.size()) * metrics.lineSpacing()) / 2;
  for (int i = 0; i < lines.size(); ++i) {
    int red = 0;
    for (int y = std::max(0, int((top + i * metrics.lineSpacing()) * scale));
         y < int((top + (i + 1) * metrics.lineSpacing()) * scale) && y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
      }
    EXPECT_GT(red, metrics.horizontalAdvance(lines[i]) / 4)
        << "line " << i << " is not in the picture: " << lines[i].toStdString();
  }

  for (NoticeLabel* notice : {opening, unreadable}) {
    SCOPED_TRACE(notice->objectName().toStdString());
    const QPoint centre = notice->rect().center();
    ASSERT_EQ(view->childAt(notice->mapTo(view, centre)), notice)
        << "the mouse does not reach the notice";
    EXPECT_FALSE(notice->toolTip().isEmpty());
    QHelpEvent help(QEvent::ToolTip, centre, notice->mapToGlobal(centre));
    QApplication::sendEvent(notice, &help);
    EXPECT_TRUE(test_support::WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), notice->toolTip());
    QToolTip::hideText();

    class Moves : public QObject
    {
    public:
      int count = 0;
      bool eventFilter(QObject*, QEvent* event) override
      {
        count += event->type() == QEvent::MouseMove;
        return false;
      }
    } moves;
    view->installEventFilter(&moves);
    QMouseEvent move(QEvent::MouseMove, QPointF(centre), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(notice, &move);
    view->removeEventFilter(&moves);
    EXPECT_EQ(moves.count, 1) << "a move over the notice does not reach the view";
  }

  bar.SetOpening(QString());
  bar.SetUnreadableBlocks(0);
  window->resize(before);
  EXPECT_TRUE(test_support::WaitUntil([&] { return window->size() == before; }));
}
