/*
 * Checks that clearing a layout empties it at once and hides its widgets, while their deletion
 * waits for the event loop.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QSpacerItem>
#include <QWidget>

#include "utils/clear_layout.h"

namespace {

TEST(ClearLayout, WidgetsAreHiddenAtOnceAndDeletedLaterSpacersAtOnce)
{
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  // A QPointer turns null when its object is deleted, which lets the test tell a hidden widget
  // from a deleted one.
  QPointer<QCheckBox> first = new QCheckBox(QStringLiteral("1"), &row);
  QPointer<QCheckBox> second = new QCheckBox(QStringLiteral("2"), &row);
  layout->addWidget(first);
  layout->addWidget(second);
  layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  row.show();
  ASSERT_EQ(layout->count(), 3);

  utils::clear_layout(layout);
  EXPECT_EQ(layout->count(), 0);
  EXPECT_EQ(row.layout(), layout);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->isHidden());
  EXPECT_TRUE(second->isHidden());

  // No event loop runs here, so the pending deletions are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
}

}  // namespace
