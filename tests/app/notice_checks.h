#pragma once

// The status bar's notices beside its position slider, checked the same in each language.

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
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
