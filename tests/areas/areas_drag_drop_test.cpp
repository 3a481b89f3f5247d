/*
 * Drives drag and drop of bands and channels through the panel's widgets, from the payload bytes
 * to the resulting layout and the change signal. A drag starts with a press on a source pane, and
 * its callback drops the offered data on a target while the drag is still running. An accepted
 * drop rebuilds the panes, so pointers taken earlier refer to the old ones and have to be fetched
 * again. A refused drop must leave the layout as it was and send no signal, which is why the spy
 * is cleared after each setup step that could have triggered it.
 */
#include <QPointer>
#include <QtEndian>

#include "areas/panel_fixture.h"

using namespace panel_test;

namespace {

const QString kBand = AreaItemWidget::MimeDataKeyMoveArea();
const QString kChannel = AreaItemWidget::MimeDataKeyMoveChannel();

// The keys of every band, in order: what a refused drop must leave alone.
std::vector<data::ChannelKeys> keys_of(const areas::Calc& calc)
{
  std::vector<data::ChannelKeys> keys;
  for (const auto& band : calc.bands)
    keys.push_back(band.keys);
  return keys;
}

}  // namespace

TEST(DragControl, PayloadsAreBigEndianFieldsWithNothingElse)
{
  const QByteArray band = band_payload(0x0102030405060708ull);
  EXPECT_EQ(band, QByteArray::fromHex("0102030405060708"));
  // A channel payload is 16 bytes: the source band in eight, then the two key numbers in four
  // each, where -2 becomes fffffffe.
  const QByteArray channel = channel_payload(3, {-2, 7});
  EXPECT_EQ(channel, QByteArray::fromHex("0000000000000003fffffffe00000007"));

  std::vector<std::tuple<quint64, qint32, qint32>> calls;
  QObject owner;
  areas::DragControl<quint64, qint32, qint32> control(
      &owner, kChannel,
      [&](quint64 from, qint32 rail, qint32 num) { calls.emplace_back(from, rail, num); });
  std::unique_ptr<QMimeData> good(mime(kChannel, channel));
  EXPECT_TRUE(control.call(good.get()));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(quint64(3), qint32(-2), qint32(7)));

  // Short, long, foreign or absent payloads call nothing.
  for (const QByteArray& bad : {QByteArray(), channel.left(15), channel + '\0', band}) {
    std::unique_ptr<QMimeData> data(mime(kChannel, bad));
    EXPECT_FALSE(control.call(data.get())) << bad.size();
  }
  // The bytes are valid for a channel here, so only the type under which they are stored causes
  // the refusal.
  std::unique_ptr<QMimeData> other(mime(kBand, channel));
  EXPECT_FALSE(control.call(other.get()));
  EXPECT_FALSE(control.call(nullptr));
  EXPECT_EQ(calls.size(), 1u);
}

class BandMoveTest : public PanelTest
{};

// Band moves over W X Y Z, each started by a press on the source pane's drag handle and dropped
// inside the running drag; the drop rebuilds the panel, the dragging pane included.
TEST_F(BandMoveTest, OrderAndOneSignalPerDrop)
{
  enum Target
  {
    Upper,
    Lower,
    // A drop here puts the band before the target pane: W on the handle above Y gives XWYZ.
    Handle,  // the handle above the target pane
  };
  const struct
  {
    const char* name;
    std::size_t from;
    std::size_t to;
    Target where;
    bool both_types;
    const char* order;
  } cases[] = {
      {"W onto the lower half of Z", 0, 3, Lower, false, "XYZW"},
      {"W onto the upper half of Z", 0, 3, Upper, false, "XYWZ"},
      {"Z onto the upper half of W", 3, 0, Upper, false, "ZWXY"},
      {"Z onto the lower half of W", 3, 0, Lower, false, "WZXY"},
      {"W onto itself", 0, 0, Lower, false, "WXYZ"},
      {"W onto the upper half of X", 0, 1, Upper, false, "WXYZ"},
      {"W onto the handle between X and Y", 0, 2, Handle, false, "XWYZ"},
      {"Z onto the handle between X and Y", 3, 2, Handle, false, "WXZY"},
      {"both types offered: a band move", 0, 3, Lower, true, "XYZW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from WXYZ, and the spy is cleared afterwards so that it counts the
    // drop alone. Even a drop that leaves the order as it was counts once.
    panel->SetAreas(layout(false));
    settle();
    spy->clear();
    ASSERT_EQ(order(panel->GetAreas()), "WXYZ");
    AreaItemWidget* source = pane(c.from);
    AreaItemWidget* target = pane(c.to);
    ASSERT_TRUE(source && target);
    // The press point is also the expected hot spot, because the dragged picture is the whole pane
    // and both use the pane's coordinates.
    const QPoint at = source->drag_label()->geometry().center();
    const std::vector<AreaItemWidget*> before = panel->panes();

    bool accepted = false;
    const DragRecord record = drag(source, at, [&](const QMimeData& data) {
      std::unique_ptr<QMimeData> both;
      const QMimeData* offered = &data;
      if (c.both_types) {
        // Offers a valid channel move next to the band move. The expected order XYZW shows that
        // the band type is taken when both are present.
        both.reset(mime(kChannel, channel_payload(1, k13)));
        both->setData(kBand, data.data(kBand));
        offered = both.get();
      }
      if (c.where == Handle) {
        // QSplitter numbers a handle by the widget that follows it, so the target's own index
        // gives the handle above it.
        QSplitterHandle* handle = panel->handle(panel->indexOf(target));
        accepted = drop_on(handle, *offered, QPoint(handle->width() / 2, 0));
      } else {
        accepted = drop_on(target, *offered, half(target, c.where == Lower));
      }
    });

    EXPECT_TRUE(accepted);
    EXPECT_EQ(order(panel->GetAreas()), c.order);
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(record.formats, QStringList{kBand});
    EXPECT_EQ(record.payload, band_payload(c.from));
    // The pixmap is measured in device pixels, hence the scale factor. The source pane is read
    // after the drop, so it has to outlive the rebuild.
    EXPECT_EQ(record.pixmap, source->size() * source->devicePixelRatioF());
    EXPECT_EQ(record.hot_spot, at);
    EXPECT_TRUE(record.source_alive_after_drop);

    // New panes, one per band in the new order; the old ones go with the event loop.
    const std::vector<AreaItemWidget*> after = panel->panes();
    ASSERT_EQ(after.size(), 4u);
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i]->band_index(), i);
      // The old panes are not deleted until the deferred deletes are sent below, so a new pane
      // cannot reuse an old address and pass for the same one.
      EXPECT_NE(after[i], before[i]);
    }
    // The QPointer has to be made while the pane still exists; it turns null once the deferred
    // delete has run.
    QPointer<AreaItemWidget> old = source;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
  }
}

class ChannelMoveTest : public PanelTest
{};

TEST_F(ChannelMoveTest, OwnPaneOtherPaneAndTheLine)
{
  // Held as a copy, because the drops below change the panel's own layout and this is what they
  // are compared with.
  const areas::Calc before = panel->GetAreas();
  ASSERT_EQ(order(before), "WX|YZ");

  // Onto its own pane: nothing moves, but the panes are rebuilt and the change announced.
  {
    AreaItemWidget* w = pane(0);
    AreaItemWidget::ChannelItem* label = item(k12);
    // One pixel off the label's centre, so a hot spot that was simply set to the centre would not
    // match.
    const QPoint at = label->geometry().center() + QPoint(0, 1);
    const DragRecord record =
        drag(w, at, [&](const QMimeData& data) { EXPECT_TRUE(drop_on(w, data, half(w, true))); });
    EXPECT_EQ(record.formats, QStringList{kChannel});
    EXPECT_EQ(record.payload, channel_payload(0, k12));
    EXPECT_EQ(record.pixmap, label->size() * label->devicePixelRatioF());
    // The picture is the label alone, so the hot spot is the press point less the label's position
    // in the pane.
    EXPECT_EQ(record.hot_spot, at - label->pos());
    EXPECT_TRUE(record.source_alive_after_drop);
    EXPECT_EQ(keys_of(panel->GetAreas()), keys_of(before));
    EXPECT_EQ(spy->count(), 1);
    EXPECT_NE(pane(0), w);
  }

  // Onto another pane: the channel moves; both bands keep their delay ranges and marks.
  settle();
  spy->clear();
  {
    // The earlier drop replaced the panes, so the source, the target and the label are looked up
    // again.
    AreaItemWidget* w = pane(0);
    AreaItemWidget* y = pane(3);
    drag(w, item(k11)->geometry().center(),
         [&](const QMimeData& data) { EXPECT_TRUE(drop_on(y, data, half(y, false))); });
    const areas::Calc& now = panel->GetAreas();
    EXPECT_EQ(now.bands[0].keys, (data::ChannelKeys{k12}));
    EXPECT_EQ(now.bands[3].keys, (data::ChannelKeys{k11, k21, k22}));
    // The delay ranges stay with the bands: moving k11 neither narrows the band it leaves nor
    // widens the one it joins.
    EXPECT_EQ(now.GetDelays(), before.GetDelays());
    EXPECT_EQ(now.GetNoteDelays(), before.GetNoteDelays());
    EXPECT_EQ(spy->count(), 1);
    ASSERT_NE(pane(3), nullptr);
    EXPECT_EQ(pane(3)->items().size(), 3u);
  }

  // Onto the line pane: refused, whether through a drag enter or straight to its handler.
  spy->clear();
  const std::vector<data::ChannelKeys> keys = keys_of(panel->GetAreas());
  AreaItemWidget* line = pane(2);
  ASSERT_TRUE(line && line->is_coord_line());
  std::unique_ptr<QMimeData> payload(mime(kChannel, channel_payload(0, k12)));
  EXPECT_FALSE(drop_on(line, *payload, half(line, true)));
  QDropEvent drop(half(line, true), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
  // The event handler is protected in QWidget but public in QObject, so the cast lets the test
  // call it directly, without a drag enter first.
  static_cast<QObject*>(line)->event(&drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(keys_of(panel->GetAreas()), keys);
  EXPECT_EQ(spy->count(), 0);
}

TEST_F(ChannelMoveTest, HandlesBesideTheLineAreDisabled)
{
  for (bool line_last : {false, true}) {
    SCOPED_TRACE(line_last);
    if (line_last) {
      areas::Calc calc = layout(true);
      // Moves the line from index 2 to after the last band, where it has a neighbour on one side
      // only.
      ASSERT_TRUE(calc.MoveArea(2, 4, true));
      panel->SetAreas(calc);
      settle();
      ASSERT_EQ(order(panel->GetAreas()), "WXYZ|");
    }
    const int at = panel->indexOf(pane(line_last ? 4 : 2));
    // Starts at 1 because a splitter's handle 0 is always hidden. With the line at 2, handles 2
    // and 3 are disabled; with the line at 4, only handle 4 is, as there is no handle 5.
    for (int i = 1; i < panel->count(); ++i)
      EXPECT_EQ(panel->handle(i)->isEnabled(), i != at && i != at + 1) << i;

    // A band dropped on a disabled handle goes nowhere.
    spy->clear();
    const std::string was = order(panel->GetAreas());
    std::unique_ptr<QMimeData> payload(mime(kBand, band_payload(0)));
    QSplitterHandle* handle = panel->handle(at);
    EXPECT_FALSE(drop_on(handle, *payload, QPoint(1, 0)));
    EXPECT_EQ(order(panel->GetAreas()), was);
    EXPECT_EQ(spy->count(), 0);
  }
}

// Drops whose payload does not name something to move change nothing and announce nothing.
TEST_F(ChannelMoveTest, MalformedDropsAreRefused)
{
  // The first ten rows have a wrong length for their type. The others have a valid length but name
  // a band, key or type that cannot be used. The largest 64-bit index is among them because adding
  // one to it wraps to 0.
  const struct
  {
    const char* name;
    QString type;
    QByteArray payload;
  } cases[] = {
      {"band, 0 bytes", kBand, QByteArray()},
      {"band, 4 bytes", kBand, band_payload(0).left(4)},
      {"band, 7 bytes", kBand, band_payload(0).left(7)},
      {"band, 9 bytes", kBand, band_payload(0) + '\0'},
      {"band, channel-sized", kBand, channel_payload(0, k11)},
      {"channel, 0 bytes", kChannel, QByteArray()},
      {"channel, 4 bytes", kChannel, channel_payload(0, k11).left(4)},
      {"channel, 7 bytes", kChannel, channel_payload(0, k11).left(7)},
      {"channel, 9 bytes", kChannel, channel_payload(0, k11).left(9)},
      {"channel, band-sized", kChannel, band_payload(0)},
      {"band index out of range", kBand, band_payload(99)},
      {"band index far out of range", kBand, band_payload(~quint64(0))},
      {"channel source out of range", kChannel, channel_payload(99, k11)},
      {"key not in the source band", kChannel, channel_payload(0, k21)},
      {"key not in the recording", kChannel, channel_payload(0, {9, 9})},
      {"foreign type", QStringLiteral("text/plain"), band_payload(0)},
  };
  const std::string was = order(panel->GetAreas());
  const std::vector<data::ChannelKeys> keys = keys_of(panel->GetAreas());
  // Comparing these pointers after each drop shows that a refusal does not even rebuild the panes.
  const std::vector<AreaItemWidget*> panes = panel->panes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaItemWidget* x = pane(1);
    std::unique_ptr<QMimeData> payload(mime(c.type, c.payload));
    EXPECT_FALSE(drop_on(x, *payload, half(x, true)));
    // Straight to the handler as well, past the drag enter.
    QDropEvent drop(half(x, true), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(x)->event(&drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(order(panel->GetAreas()), was);
    EXPECT_EQ(keys_of(panel->GetAreas()), keys);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(panel->panes(), panes);
  }
}

// A layout may name keys the recording lacks (a band edited elsewhere, a new recording over an
// old layout): they get no label and cannot be moved.
TEST_F(ChannelMoveTest, KeysWithoutAChannelAreSkipped)
{
  areas::Calc calc = layout(true);
  // The key is added to the band directly, so the layout names a channel that the recording does
  // not have.
  calc.bands[0].keys += data::ChannelKey{9, 9};
  panel->SetAreas(calc);
  settle();
  ASSERT_NE(pane(0), nullptr);
  EXPECT_EQ(pane(0)->items().size(), 2u);
  spy->clear();
  std::unique_ptr<QMimeData> payload(mime(kChannel, channel_payload(0, {9, 9})));
  // Band 0 does hold this key, so the refusal comes from the recording having no such channel and
  // not from a wrong source band.
  EXPECT_FALSE(drop_on(pane(1), *payload, half(pane(1), true)));
  EXPECT_TRUE(panel->GetAreas().bands[0].keys.contains({9, 9}));
  EXPECT_FALSE(panel->GetAreas().bands[1].keys.contains({9, 9}));
  EXPECT_EQ(spy->count(), 0);

  // A recording of rail 1 alone under the two-rail layout: rail 2's panes stay, empty.
  Data::Offline offline;
  offline.info.channels = {
      test_support::ChannelBuilder(1, 1).name("c1").ultrasound(0, 10).trend(1),
      test_support::ChannelBuilder(1, 3).name("c3").ultrasound(0, 10).trend(1).area(1)};
  offline.range = {0, 1000, 1000};
  Data rail1(std::move(offline));
  panel->SetData(&rail1);
  ASSERT_EQ(panel->panes().size(), 5u);
  // Of band 0's keys only {1, 1} is in this recording, so a single label is left.
  EXPECT_EQ(pane(0)->items().size(), 1u);
  EXPECT_EQ(pane(3)->items().size(), 0u);
  // The recording is a local that is destroyed before the fixture's panel, so the panel is
  // detached from it first.
  panel->SetData(nullptr);
}
