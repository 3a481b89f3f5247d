/*
 * Drives a lens::ChannelFilterWidget directly, without the lens window, and checks the check boxes
 * it makes for a list of channels. Channels are built by value and handed to SetChannels as
 * pointers; the tests then toggle boxes, trigger actions or send tool tip events, and read the
 * outcome back through GetKeys, the style sheet and the signals. Box i stands for the channel with
 * key {rail, i + 1}, so indexes count from 0 and keys from 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>

#include "channels/channel.h"
#include "lens/channel_filter_widget.h"
#include "support/channel_builder.h"
#include "support/patience.h"

namespace {

// Numbers run from 1 and names from "50": the third channel of rail 1 has key {1, 3} and name
// "52", which its box shows as "1:52 (3)".
std::vector<data::Channel> make_channels(int count, int rail = 1)
{
  std::vector<data::Channel> channels;
  for (int i = 0; i < count; ++i)
    channels.push_back(test_support::ChannelBuilder(rail, i + 1).name(std::to_string(50 + i)));
  return channels;
}

// The result borrows the elements of the argument, so it is valid while that vector lives and does
// not reallocate.
std::vector<const data::Channel*> pointers(const std::vector<data::Channel>& channels)
{
  std::vector<const data::Channel*> result;
  for (const auto& c : channels)
    result.push_back(&c);
  return result;
}

// The row as the lens form builds it: a horizontal layout with spacing and margins 3.
struct Row
{
  lens::ChannelFilterWidget w;
  Row()
  {
    auto* layout = new QHBoxLayout(&w);
    layout->setSpacing(3);
    layout->setContentsMargins(3, 3, 3, 3);
    w.resize(900, 40);
  }
  // Objects given to deleteLater stay children until a DeferredDelete event reaches them, and no
  // event loop runs between the steps of a test. The null receiver delivers those events for all
  // objects of this thread.
  void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST(ChannelFilter, LabelsAndHiddenKeys)
{
  Row row;
  const auto channels = make_channels(3);
  const data::ChannelKeys hidden{{1, 2}};
  row.w.SetChannels(pointers(channels), &hidden);
  ASSERT_EQ(row.w.boxes().size(), 3u);
  EXPECT_EQ(row.w.boxes()[2]->text(), QStringLiteral("1:52 (3)"));
  EXPECT_FALSE(row.w.boxes()[1]->isChecked());
  EXPECT_EQ(row.w.GetKeys(false), hidden);
  EXPECT_EQ(row.w.GetKeys(true), (data::ChannelKeys{{1, 1}, {1, 3}}));
  EXPECT_EQ(row.w.styleSheet(), QStringLiteral("background: #ff0000;"));
}

TEST(ChannelFilter, SameChannelsKeepTheUsersBoxes)
{
  Row row;
  const auto channels = make_channels(3);
  row.w.SetChannels(pointers(channels), nullptr);
  // Taken while all boxes are checked, to compare with after the unchecked box is checked again.
  const QString normal = row.w.styleSheet();
  EXPECT_NE(normal, QStringLiteral("background: #ff0000;"));
  QSignalSpy changed(&row.w, &lens::ChannelFilterWidget::ChannelsChanged);
  row.w.boxes()[0]->setChecked(false);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(row.w.styleSheet(), QStringLiteral("background: #ff0000;"));
  // The same channels again, with another hidden set: nothing is rebuilt.
  const data::ChannelKeys other{{1, 3}};
  QCheckBox* first = row.w.boxes()[0];
  row.w.SetChannels(pointers(channels), &other);
  EXPECT_EQ(row.w.boxes()[0], first);
  EXPECT_FALSE(row.w.boxes()[0]->isChecked());
  EXPECT_TRUE(row.w.boxes()[2]->isChecked());
  // One toggle brings the normal style back, which shows that {1, 3} was not hidden by the second
  // SetChannels. The count of 2 shows that the call emitted no ChannelsChanged either.
  row.w.boxes()[0]->setChecked(true);
  EXPECT_EQ(row.w.styleSheet(), normal);
  EXPECT_EQ(changed.count(), 2);
}

TEST(ChannelFilter, DigitShortcutsForTheFirstNineOnly)
{
  Row row;
  const auto channels = make_channels(11);
  row.w.SetChannels(pointers(channels), nullptr);
  const QList<QAction*> actions = row.w.actions();
  ASSERT_EQ(actions.size(), 9);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(actions[i]->shortcut(), QKeySequence(Qt::Key_1 + i));
  QSignalSpy changed(&row.w, &lens::ChannelFilterWidget::ChannelsChanged);
  actions[0]->trigger();
  EXPECT_FALSE(row.w.boxes()[0]->isChecked());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(row.w.GetKeys(false).contains({1, 1}));
}

TEST(ChannelFilter, ToolTipOverABoxAsksTheOwnerAndEveryToolTipIsSwallowed)
{
  Row row;
  const auto channels = make_channels(2);
  row.w.SetChannels(pointers(channels), nullptr);
  row.w.show();
  // The boxes get their places from the layout once the window is shown; the geometry read below
  // depends on that.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row.w, test_support::kPatienceMs));
  std::vector<data::ChannelKey> asked;
  QObject::connect(&row.w, &lens::ChannelFilterWidget::NeedTooltip,
                   [&](data::ChannelKey key, QPoint) { asked.push_back(key); });
  const QPoint on_second = row.w.boxes()[1]->geometry().center();
  // The event goes to the row itself, in the row's coordinates, so the widget has to find the box
  // under the point.
  QHelpEvent over(QEvent::ToolTip, on_second, row.w.mapToGlobal(on_second));
  EXPECT_TRUE(QCoreApplication::sendEvent(&row.w, &over));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (data::ChannelKey{1, 2}));
  const QPoint empty(880, 20);  // on the spacer
  QHelpEvent between(QEvent::ToolTip, empty, row.w.mapToGlobal(empty));
  EXPECT_TRUE(QCoreApplication::sendEvent(&row.w, &between));
  EXPECT_EQ(asked.size(), 1u);
}

TEST(ChannelFilter, RebuildsDoNotAccumulateBoxesOrActions)
{
  Row row;
  const auto a = make_channels(9, 1);
  const auto b = make_channels(4, 2);
  // The rails differ, so each call brings new channels and forces a rebuild. Even passes set four
  // channels and odd ones nine; the last pass, 99, leaves nine.
  for (int i = 0; i < 100; ++i) {
    row.w.SetChannels(pointers(i % 2 ? a : b), nullptr);
    // Without this, findChildren would also count replaced boxes and actions still waiting for
    // deletion.
    row.flush();
  }
  EXPECT_EQ(row.w.actions().size(), 9);
  EXPECT_EQ(row.w.findChildren<QAction*>().size(), 9);
  EXPECT_EQ(row.w.findChildren<QCheckBox*>().size(), 9);
  EXPECT_EQ(row.w.layout()->count(), 10);  // nine boxes and the spacer
}

TEST(ChannelFilter, NoReadsOfChannelsAfterTheyAreGone)
{
  Row row;
  row.w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row.w, test_support::kPatienceMs));
  {
    auto channels = std::make_unique<std::vector<data::Channel>>(make_channels(3));
    // The vector dies at the closing brace, so pointers kept by the widget would dangle from there
    // on.
    row.w.SetChannels(pointers(*channels), nullptr);
  }
  // The recording is gone: toggles, tool tips and key queries must not touch it.
  std::vector<data::ChannelKey> asked;
  QObject::connect(&row.w, &lens::ChannelFilterWidget::NeedTooltip,
                   [&](data::ChannelKey key, QPoint) { asked.push_back(key); });
  row.w.boxes()[1]->setChecked(false);
  EXPECT_EQ(row.w.GetKeys(false), (data::ChannelKeys{{1, 2}}));
  const QPoint on_first = row.w.boxes()[0]->geometry().center();
  QHelpEvent over(QEvent::ToolTip, on_first, row.w.mapToGlobal(on_first));
  QCoreApplication::sendEvent(&row.w, &over);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (data::ChannelKey{1, 1}));
  // A new recording whose channels may sit at the old addresses: compared by value.
  auto fresh = std::make_unique<std::vector<data::Channel>>(make_channels(3, 2));
  // Names and numbers repeat those of the first set and the rail alone differs, so the new label
  // proves a rebuild. The unchecked state of {1, 2} must not pass to {2, 2}.
  row.w.SetChannels(pointers(*fresh), nullptr);
  EXPECT_EQ(row.w.boxes()[0]->text(), QStringLiteral("2:50 (1)"));
  EXPECT_TRUE(row.w.GetKeys(false).empty());
  row.w.clear();
  EXPECT_TRUE(row.w.boxes().empty());
  EXPECT_TRUE(row.w.GetKeys(true).empty());
}

}  // namespace
