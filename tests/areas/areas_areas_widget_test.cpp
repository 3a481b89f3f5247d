#include <algorithm>
#include <cmath>

#include <QAnimationDriver>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QToolTip>

#include "areas/anim_label.h"
#include "areas/icon_cache.h"
#include "areas/panel_fixture.h"

using namespace panel_test;

namespace {

std::vector<std::size_t> band_indices(const AreasWidget& panel)
{
  std::vector<std::size_t> indices;
  for (AreaItemWidget* pane : panel.panes())
    indices.push_back(pane->band_index());
  return indices;
}

// Drags a splitter handle by `dy` pixels as the mouse does.
void drag_handle(QSplitterHandle* handle, int dy)
{
  const QPoint start(handle->width() / 2, 0);
  const QPoint global = handle->mapToGlobal(start);
  QMouseEvent down(QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(handle, &down);
  QMouseEvent move(QEvent::MouseMove, start + QPoint(0, dy), global + QPoint(0, dy), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QMouseEvent up(QEvent::MouseButtonRelease, start + QPoint(0, dy), global + QPoint(0, dy),
                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &up);
}

// Weights of the shown channel bands, in order.
std::vector<double> weights(const areas::Calc& calc)
{
  std::vector<double> result;
  for (const auto& band : calc.bands)
    if (!band.is_coord_line && band.is_visible(calc.visible))
      result.push_back(std::abs(band.weight));
  return result;
}

QColor background_of(QWidget* label)
{
  return label->grab().toImage().pixelColor(1, 1);
}

QIcon square_icon()
{
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::darkGreen);
  return QIcon(pixmap);
}

}  // namespace

using PanelWidgetTest = PanelTest;

TEST_F(PanelWidgetTest, OnePanePerShownBandAndTheirHeights)
{
  EXPECT_EQ(band_indices(*panel), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(pane(2)->is_coord_line());
  EXPECT_EQ(pane(2)->items().size(), 0u);
  EXPECT_EQ(pane(2)->tune_label(), nullptr);
  EXPECT_EQ(pane(0)->items().size(), 2u);
  EXPECT_EQ(panel->sizes().front(), 0);

  // A filter that hides every channel of X: no pane for it; the line keeps its pane.
  panel->SetVisibleChannels({k11, k21, k22, k23});
  settle();
  EXPECT_EQ(spy->count(), 1);
  EXPECT_EQ(band_indices(*panel), (std::vector<std::size_t>{0, 2, 3, 4}));
  EXPECT_EQ(panel->GetVisibleKeys(), (data::ChannelKeys{k11, k21, k22, k23}));
  EXPECT_EQ(pane(0)->items().size(), 1u);

  // The panes stand at their bands' heights after every rebuild (placeholder closed).
  const std::vector<int> heights = panel->GetAreas().GetHeights();
  const QList<int> sizes = panel->sizes();
  ASSERT_EQ(sizes.size(), static_cast<int>(heights.size()) + 1);
  EXPECT_EQ(sizes[0], 0);
  for (std::size_t i = 0; i < heights.size(); ++i)
    EXPECT_NEAR(sizes[static_cast<int>(i) + 1], heights[i], 2) << i;

  // Closing leaves the placeholder alone and an empty layout; nothing is announced.
  spy->clear();
  panel->SetData(nullptr);
  EXPECT_EQ(panel->count(), 1);
  EXPECT_TRUE(panel->panes().empty());
  EXPECT_EQ(panel->GetAreas().GetAreaCount(), 0u);
  EXPECT_EQ(spy->count(), 0);
}

// Panes W, X, line, Y: dragging the handle between W and X sets the weights from the pane sizes,
// once; a resize and a band move keep them.
TEST_F(PanelWidgetTest, HandleDragSetsTheWeights)
{
  panel->SetAreas([] {
    areas::Calc calc = layout(true);
    calc.bands.pop_back();
    return calc;
  }());
  settle();
  spy->clear();
  ASSERT_EQ(order(panel->GetAreas()), "WX|Y");
  const int w_top = panel->widget(1)->y();
  drag_handle(panel->handle(2), w_top + 100 - panel->handle(2)->y());
  EXPECT_EQ(spy->count(), 1);
  const QList<int> sizes = panel->sizes();
  ASSERT_EQ(sizes.size(), 5);
  EXPECT_EQ(sizes[0], 0);
  EXPECT_EQ(sizes[1], 100);
  std::vector<double> w = weights(panel->GetAreas());
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NEAR(w[1] / w[0], sizes[2] / 100.0, 1e-9);
  EXPECT_NEAR(w[2] / w[0], sizes[4] / 100.0, 1e-9);

  // A resize lays the same weights out again.
  resize(200, 900);
  QCoreApplication::processEvents();
  EXPECT_EQ(weights(panel->GetAreas()), w);
  const QList<int> resized = panel->sizes();
  EXPECT_EQ(resized[0], 0);
  EXPECT_NEAR(double(resized[2]) / resized[1], w[1] / w[0], 0.03);
  EXPECT_NEAR(double(resized[4]) / resized[1], w[2] / w[0], 0.03);

  // A band move carries the weights along; the panes follow their bands at once.
  ASSERT_TRUE(panel->moveArea(0, 3, true));
  EXPECT_EQ(order(panel->GetAreas()), "X|YW");
  EXPECT_EQ(weights(panel->GetAreas()), (std::vector<double>{w[1], w[2], w[0]}));
  const QList<int> moved = panel->sizes();
  const std::vector<int> heights = panel->GetAreas().GetHeights();
  for (std::size_t i = 0; i < heights.size(); ++i)
    EXPECT_NEAR(moved[static_cast<int>(i) + 1], heights[i], 2) << i;
  EXPECT_EQ(spy->count(), 2);
}

// The placeholder above the first pane belongs to no band: opening it is undone, the layout keeps
// its bands and nothing is announced.
TEST_F(PanelWidgetTest, OpeningThePlaceholderChangesNothing)
{
  const areas::Calc before = panel->GetAreas();
  const std::vector<AreaItemWidget*> panes = panel->panes();
  drag_handle(panel->handle(1), 60);
  EXPECT_EQ(panel->sizes().front(), 0);
  EXPECT_EQ(panel->GetAreas().GetAreaCount(), before.GetAreaCount());
  EXPECT_EQ(weights(panel->GetAreas()), weights(before));
  EXPECT_EQ(panel->panes(), panes);
  EXPECT_EQ(spy->count(), 0);
}

// An animation clock that never moves: animations started while it is installed stay at their
// start until a test sets their time.
class StillAnimations : public QAnimationDriver
{
public:
  StillAnimations() { install(); }
  ~StillAnimations() override { uninstall(); }
  qint64 elapsed() const override { return 0; }
};

TEST_F(PanelWidgetTest, ButtonColumnFollowsTheWidth)
{
  for (int width : {121, 120}) {
    SCOPED_TRACE(width);
    resize(width, 624);
    QCoreApplication::processEvents();
    panel->animation()->stop();
    panel->SetAreas(layout(true));  // a rebuild applies the width at once
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int expected = width > 120 ? 40 : 0;
    EXPECT_EQ(panel->leftWidth(), expected);
    EXPECT_EQ(panel->animation()->state(), QAbstractAnimation::Stopped);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane(0)->drag_label()->width(), expected);
    EXPECT_EQ(pane(0)->tune_label()->width(), expected);
  }

  // Crossing the threshold by resizing animates over 500 ms with a bouncing ease. The animation's
  // clock stands still meanwhile: a loaded machine could otherwise end it before it is looked at.
  StillAnimations still;
  resize(121, 624);
  QCoreApplication::processEvents();
  QPropertyAnimation* animation = panel->animation();
  EXPECT_TRUE(still.isRunning()) << "the animation runs on the still clock";
  EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
  EXPECT_EQ(animation->duration(), 500);
  EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutBounce);
  EXPECT_EQ(animation->startValue().toInt(), 0);
  EXPECT_EQ(animation->endValue().toInt(), 40);
  animation->setCurrentTime(500);
  EXPECT_EQ(panel->leftWidth(), 40);
  // Resizing within the same side starts nothing.
  animation->stop();
  resize(150, 624);
  QCoreApplication::processEvents();
  EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
}

TEST(BtnLbl, PixmapFollowsTheSize)
{
  areas::BtnLbl label(square_icon(), nullptr);
  EXPECT_EQ(label.minimumSizeHint(), QSize(1, 1));
  const struct
  {
    QSize size;
    QSize pixmap;
  } cases[] = {{{40, 30}, {24, 24}}, {{30, 40}, {24, 24}}, {{10, 10}, {8, 8}}, {{0, 30}, {0, 0}}};
  for (const auto& c : cases) {
    QResizeEvent event(c.size, label.size());
    QApplication::sendEvent(&label, &event);
    const QPixmap pixmap = label.pixmap(Qt::ReturnByValue);
    const QSize got = pixmap.isNull() ? QSize(0, 0) : pixmap.size();
    EXPECT_EQ(got, c.pixmap) << c.size.width() << "x" << c.size.height();
  }
}

// Shift+click hides a channel in place: its label turns to the hidden background, the change is
// announced, the visible keys lose it and the panes stay; a new recording forgets it.
TEST_F(PanelWidgetTest, ShiftClickHidesAndShowsAChannel)
{
  panel->SetVisibleChannels({k11, k12, k13, k21, k22, k23});
  settle();
  spy->clear();
  const std::vector<AreaItemWidget*> panes = panel->panes();
  AreaItemWidget* w = pane(0);
  AreaItemWidget::ChannelItem* label = item(k11);
  ASSERT_EQ(data->get_trend(k11), 1);
  QLabel* name = label->name_label;
  EXPECT_EQ(background_of(name), params.background);
  EXPECT_EQ(name->palette().color(QPalette::WindowText), params.signal_forward);

  const QPoint at = label->geometry().center();
  press(w, at, Qt::ShiftModifier);
  EXPECT_FALSE(label->shown);
  EXPECT_EQ(background_of(name), params.lines);
  EXPECT_EQ(name->palette().color(QPalette::WindowText), params.signal_forward);
  EXPECT_EQ(spy->count(), 1);
  EXPECT_EQ(panel->GetVisibleKeys(), (data::ChannelKeys{k12, k13, k21, k22, k23}));
  EXPECT_EQ(panel->panes(), panes);

  // A rebuild carries the mark over.
  panel->SetVisibleChannels({k11, k12, k13, k21, k22, k23});
  settle();
  EXPECT_FALSE(item(k11)->shown);
  EXPECT_EQ(background_of(item(k11)->name_label), params.lines);
  EXPECT_FALSE(panel->GetVisibleKeys().contains(k11));

  spy->clear();
  press(pane(0), item(k11)->geometry().center(), Qt::ShiftModifier);
  EXPECT_TRUE(item(k11)->shown);
  EXPECT_EQ(background_of(item(k11)->name_label), params.background);
  EXPECT_EQ(spy->count(), 1);
  EXPECT_TRUE(panel->GetVisibleKeys().contains(k11));

  // A right press, or a press between labels, does nothing.
  spy->clear();
  press(pane(0), item(k12)->geometry().center(), Qt::ShiftModifier, Qt::RightButton);
  EXPECT_TRUE(item(k12)->shown);
  press(pane(0), item(k12)->geometry().center(), Qt::ShiftModifier);
  ASSERT_FALSE(item(k12)->shown);
  press(pane(2), QPoint(2, 2), Qt::ShiftModifier);
  EXPECT_EQ(spy->count(), 1);

  auto other = recording("other");
  panel->SetData(other.get());
  settle();
  EXPECT_TRUE(panel->hidden().empty());
  EXPECT_TRUE(item(k12)->shown);
  panel->SetData(nullptr);
}

TEST_F(PanelWidgetTest, TuneButtonAsksForItsBand)
{
  qRegisterMetaType<size_t>("size_t");
  QSignalSpy tune(panel, &AreasWidget::showShiftTuneDlg);
  AreaItemWidget* y = pane(3);
  press(y, y->tune_label()->geometry().center());
  ASSERT_EQ(tune.count(), 1);
  EXPECT_EQ(tune.front().front().value<size_t>(), 3u);
  EXPECT_EQ(spy->count(), 0);
}

TEST_F(PanelWidgetTest, ToolTipDescribesTheChannel)
{
  std::vector<data::ChannelKey> asked;
  channel_desc = [&](const data::ChannelKey& key) {
    asked.push_back(key);
    return std::string("<b>sensitivity</b> 42 \xc2\xb5s");
  };
  AreaItemWidget::ChannelItem* label = item(k22);
  const QPoint at(3, 3);
  QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
  EXPECT_TRUE(static_cast<QObject*>(label)->event(&help));
  channel_desc = {};
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], k22);
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8("<b>sensitivity</b> 42 \xc2\xb5s"));
  QToolTip::hideText();
}

// A label flashes only when its value changes: once per change, never for a repeat.
TEST_F(PanelWidgetTest, SensitivityFlashesOnChange)
{
  auto stop_all = [&] {
    for (AreaItemWidget* p : panel->panes())
      for (AreaItemWidget::ChannelItem* i : p->items())
        i->sens_label->flash()->stop();
  };
  auto running = [&](const data::ChannelKey& key) {
    return item(key)->sens_label->flash()->state() == QAbstractAnimation::Running;
  };
  for (AreaItemWidget* p : panel->panes())
    for (AreaItemWidget::ChannelItem* i : p->items()) {
      ASSERT_NE(i->sens_label->flash(), nullptr);
      EXPECT_EQ(i->sens_label->text(), QStringLiteral("--"));
    }
  QSequentialAnimationGroup* flash = item(k11)->sens_label->flash();
  EXPECT_EQ(flash->loopCount(), 3);
  EXPECT_EQ(flash->totalDuration(), 420);

  const std::map<data::ChannelKey, int> sens{{k11, 12}, {k21, -3}};
  panel->SetSens(sens);
  EXPECT_EQ(item(k11)->sens_label->text(), QStringLiteral("12"));
  EXPECT_EQ(item(k21)->sens_label->text(), QStringLiteral("-3"));
  EXPECT_TRUE(running(k11));
  EXPECT_TRUE(running(k21));
  EXPECT_FALSE(running(k12));
  EXPECT_EQ(item(k12)->sens_label->text(), QStringLiteral("--"));

  stop_all();
  panel->SetSens(sens);
  EXPECT_FALSE(running(k11));
  EXPECT_FALSE(running(k21));

  // An empty map turns shown values into "--" with one flash each, and leaves "--" alone.
  panel->SetSens({});
  EXPECT_EQ(item(k11)->sens_label->text(), QStringLiteral("--"));
  EXPECT_TRUE(running(k11));
  EXPECT_TRUE(running(k21));
  EXPECT_FALSE(running(k12));
  EXPECT_EQ(spy->count(), 0);

  // The flash takes its colours from the drawing settings.
  stop_all();
  DrawParameters custom;
  custom.signal_cross = QColor(0x12, 0x34, 0x56);
  custom.background = QColor(0xfe, 0xdc, 0xba);
  panel->UpdateColors(custom);
  areas::AnimLabel* sens_label = item(k13)->sens_label;
  auto* there = qobject_cast<QPropertyAnimation*>(sens_label->flash()->animationAt(0));
  ASSERT_NE(there, nullptr);
  EXPECT_EQ(there->startValue().value<QColor>(), custom.background);
  EXPECT_EQ(there->endValue().value<QColor>(), custom.signal_cross);
  EXPECT_EQ(there->duration(), 70);
  EXPECT_EQ(background_of(sens_label), custom.background);
}

// Without a filter a band emptied by a channel move still takes height, so it keeps a pane: the
// pane sizes then still match the shown bands and handle drags keep working.
TEST_F(PanelWidgetTest, EmptiedBandKeepsItsPaneWithoutAFilter)
{
  ASSERT_TRUE(panel->moveChannel(k13, 1, 0));
  settle();
  ASSERT_TRUE(panel->GetAreas().bands[1].keys.empty());
  EXPECT_EQ(band_indices(*panel), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  ASSERT_NE(pane(1), nullptr);
  EXPECT_TRUE(pane(1)->items().empty());
  spy->clear();
  drag_handle(panel->handle(2), 30);
  EXPECT_EQ(spy->count(), 1);

  // With a filter the empty band is not shown and has no pane.
  panel->SetVisibleChannels({k11, k12, k13, k21, k22, k23});
  EXPECT_EQ(band_indices(*panel), (std::vector<std::size_t>{0, 2, 3, 4}));
}

// Opening sets the layout, the filter and the colours one after another: inside a batch the
// layout changes at once but the panes are built once, from the final layout, and the change is
// announced once when the batch ends. Setters that change nothing neither rebuild nor announce.
TEST_F(PanelWidgetTest, BatchBuildsOnceAndUnchangedSettersDoNothing)
{
  const std::vector<AreaItemWidget*> before = panel->panes();
  {
    const AreasWidget::Batch batch(*panel);
    panel->SetAreas(layout(true));
    panel->SetVisibleChannels({k11, k21, k22, k23});
    {
      const AreasWidget::Batch inner(*panel);
      panel->SetVisibleChannels({k11, k13, k21, k22, k23});
    }
    DrawParameters custom = params;
    custom.lines = QColor(0x21, 0x43, 0x65);
    panel->UpdateColors(custom);
    // The layout is there at once; the panes and the announcement wait for the outer batch.
    EXPECT_EQ(panel->GetVisibleKeys(), (data::ChannelKeys{k11, k13, k21, k22, k23}));
    EXPECT_EQ(panel->panes(), before);
    EXPECT_EQ(spy->count(), 0);
  }
  EXPECT_EQ(spy->count(), 1);
  EXPECT_EQ(band_indices(*panel), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(pane(0)->items().size(), 1u);
  for (AreaItemWidget* p : panel->panes())
    EXPECT_EQ(std::count(before.begin(), before.end(), p), 0) << p->band_index();
  settle();
  // The new panes were coloured with the colours set inside the batch.
  EXPECT_EQ(item(k12), nullptr);
  item(k11)->shown = false;
  item(k11)->apply_colors();
  EXPECT_EQ(background_of(item(k11)->name_label), QColor(0x21, 0x43, 0x65));

  // The same filter and the same colours: the panes and their flashes stay, nothing is announced.
  spy->clear();
  const std::vector<AreaItemWidget*> built = panel->panes();
  // Held as QPointer: a flash that went reads null, so a new one built at its freed address is
  // not taken for it.
  const QPointer<QSequentialAnimationGroup> flash = item(k21)->sens_label->flash();
  DrawParameters same_colours = params;
  same_colours.lines = QColor(0x21, 0x43, 0x65);
  panel->SetVisibleChannels({k11, k13, k21, k22, k23});
  panel->UpdateColors(same_colours);
  EXPECT_EQ(panel->panes(), built);
  EXPECT_EQ(item(k21)->sens_label->flash(), flash.data());
  EXPECT_EQ(spy->count(), 0);

  // A batch in which nothing changed ends without a rebuild or an announcement.
  {
    const AreasWidget::Batch batch(*panel);
    panel->SetVisibleChannels({k11, k13, k21, k22, k23});
  }
  EXPECT_EQ(panel->panes(), built);
  EXPECT_EQ(spy->count(), 0);

  // A changed colour outside a batch recolours the panes in place.
  DrawParameters other = same_colours;
  other.signal_cross = QColor(0x10, 0x20, 0x30);
  panel->UpdateColors(other);
  EXPECT_EQ(panel->panes(), built);
  ASSERT_NE(item(k21)->sens_label->flash(), flash.data());
  auto* there = qobject_cast<QPropertyAnimation*>(item(k21)->sens_label->flash()->animationAt(0));
  ASSERT_NE(there, nullptr);
  EXPECT_EQ(there->endValue().value<QColor>(), other.signal_cross);
  EXPECT_EQ(spy->count(), 0);
}

// Closing shelves the panes and the next opening takes every one whose band would show the same:
// reopened, the panel shows what a panel built afresh shows (bands, names, read-outs, colours,
// fixed handles), while a pane whose content changed is built anew and the shelved panes nobody
// took are deleted.
TEST_F(PanelWidgetTest, ReopeningKeepsThePanesThatShowTheSame)
{
  struct Shown
  {
    std::vector<std::size_t> bands;
    std::vector<std::string> names;
    std::vector<QString> texts;
    std::vector<bool> handles;
  };
  const auto shown = [&] {
    Shown result{band_indices(*panel), {}, {}, {}};
    for (AreaItemWidget* p : panel->panes())
      for (AreaItemWidget::ChannelItem* i : p->items()) {
        result.names.push_back(i->name_label->text().toStdString());
        result.texts.push_back(i->sens_label->text());
      }
    for (int i = 1; i < panel->count(); ++i)
      result.handles.push_back(panel->handle(i)->isEnabled());
    return result;
  };
  const auto reopen = [&](const Data* recording, const DrawParameters& colours) {
    panel->SetData(nullptr);
    EXPECT_TRUE(panel->panes().empty());
    EXPECT_EQ(panel->count(), 1);
    panel->UpdateColors(colours);
    const AreasWidget::Batch batch(*panel);
    panel->SetData(recording);
    panel->SetAreas(layout(true));
  };
  const Shown fresh = shown();
  ASSERT_EQ(fresh.bands, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  ASSERT_EQ(fresh.handles, (std::vector<bool>{true, true, false, false, true}));

  // A channel hidden with Shift+click and read-outs flashing: the panes are shelved so.
  // Held as QPointer: a pane that went reads null, so a new pane built at a freed one's address
  // is not taken for it.
  const auto held = [](const std::vector<AreaItemWidget*>& panes) {
    return std::vector<QPointer<AreaItemWidget>>(panes.begin(), panes.end());
  };
  std::vector<QPointer<AreaItemWidget>> before = held(panel->panes());
  press(pane(3), item(k21)->geometry().center(), Qt::ShiftModifier);
  ASSERT_FALSE(item(k21)->shown);
  panel->SetSens({{k11, 12}, {k13, 7}});
  ASSERT_EQ(item(k11)->sens_label->flash()->state(), QAbstractAnimation::Running);

  // The same recording and colours: every pane but the one of the hidden channel is kept, and the
  // panel shows what it showed when it was built, every channel shown and no read-out.
  const QPointer<AreaItemWidget> untaken = before[3];
  reopen(data.get(), params);
  EXPECT_FALSE(untaken.isNull());
  settle();
  std::vector<AreaItemWidget*> after = panel->panes();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i] == before[i].data(), after[i]->band_index() != 3) << i;
  const Shown again = shown();
  EXPECT_EQ(again.bands, fresh.bands);
  EXPECT_EQ(again.names, fresh.names);
  EXPECT_EQ(again.texts, fresh.texts);
  EXPECT_EQ(again.handles, fresh.handles);
  EXPECT_TRUE(panel->hidden().empty());
  EXPECT_TRUE(item(k21)->shown);
  EXPECT_EQ(item(k11)->sens_label->flash()->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(background_of(item(k11)->sens_label), params.background);
  EXPECT_EQ(background_of(item(k21)->name_label), params.background);
  settle();
  EXPECT_TRUE(untaken.isNull());

  // Colours changed while closed reach the kept panes; a renamed channel gets a new pane.
  DrawParameters other = params;
  other.background = QColor(0x13, 0x57, 0x9b);
  other.signal_forward = QColor(0xfd, 0xb9, 0x75);
  const std::unique_ptr<Data> renamed = recording("panel", {"c1", "c2", "c3", "d1", "c2", "c3"});
  before = held(after);
  reopen(renamed.get(), other);
  settle();
  after = panel->panes();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i] == before[i].data(), after[i]->band_index() != 3) << i;
  EXPECT_EQ(item(k21)->name_label->text(), QStringLiteral("2:d1"));
  EXPECT_EQ(shown().handles, fresh.handles);
  for (const data::ChannelKey& key : {k11, k13, k21}) {
    EXPECT_EQ(background_of(item(key)->name_label), other.background) << key.num;
    EXPECT_EQ(background_of(item(key)->sens_label), other.background) << key.num;
  }
  EXPECT_EQ(item(k11)->name_label->palette().color(QPalette::WindowText), other.signal_forward);
  EXPECT_EQ(item(k11)->sens_label->text(), QStringLiteral("--"));

  // The panes stand at their bands' heights, as built ones do.
  const std::vector<int> heights = panel->GetAreas().GetHeights();
  const QList<int> sizes = panel->sizes();
  ASSERT_EQ(sizes.size(), static_cast<int>(heights.size()) + 1);
  for (std::size_t i = 0; i < heights.size(); ++i)
    EXPECT_NEAR(sizes[static_cast<int>(i) + 1], heights[i], 2) << i;

  // The panel hands the recording back before the fixture's recording goes.
  panel->SetData(data.get());
}

// Every pane's buttons share one decoded image per path; a path naming no image gives a null
// icon, again and again, and does not stop the others.
TEST(IconCache, OneDecodedIconPerPath)
{
  const QString hand = QStringLiteral(":/images/hand-17-256.png");
  const QIcon first = areas::IconCache::Get(hand);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(areas::IconCache::Get(hand).cacheKey(), first.cacheKey());
  EXPECT_NE(areas::IconCache::Get(QStringLiteral(":/images/tune_shirts.png")).cacheKey(),
            first.cacheKey());
  const QString missing = QStringLiteral(":/nowhere/missing.png");
  EXPECT_TRUE(areas::IconCache::Get(missing).pixmap(QSize(12, 12)).isNull());
  EXPECT_EQ(areas::IconCache::Get(hand).cacheKey(), first.cacheKey());
}
