#include <QAction>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>

#include "app/controller_fixture.h"
#include "app/main_window_form.h"
#include "areas/anim_label.h"
#include "areas/area_item_widget.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "data/data.h"
#include "data_server/test_control.h"
#include "draw_widget/draw_data_lens_widget.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_data_widget_param.h"
#include "lens/lens_ultrasound.h"
#include "lens/lens_ultrasound_form.h"
#include "settings/draw_parameters.h"
#include "settings/settings.h"
#include "widgets/select_color_button.h"

namespace {

void settle()
{
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
}

std::vector<data::ChannelKeys> keys_of(const areas::Calc& calc)
{
  std::vector<data::ChannelKeys> keys;
  for (const auto& band : calc.bands)
    keys.push_back(band.keys);
  return keys;
}

std::size_t shown_bands(const areas::Calc& calc)
{
  std::size_t count = 0;
  for (const auto& band : calc.bands)
    count += band.is_visible(calc.visible) ? 1 : 0;
  return count;
}

// Pixels that differ from the background in the inner rows of a band of the view's image.
int drawn_pixels(const QImage& image, const areas::Calc& view_areas, std::size_t band,
                 const QColor& background)
{
  const std::optional<areas::Calc::Bar> bar = view_areas.GetBar(band, nullptr);
  if (!bar)
    return -1;
  int count = 0;
  for (int y = bar->a + 3; y < bar->b - 3 && y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += image.pixelColor(x, y) != background ? 1 : 0;
  return count;
}

// The share of an image's pixels in one colour.
double share_of(const QImage& image, const QColor& colour)
{
  if (image.isNull())
    return 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += image.pixelColor(x, y) == colour ? 1 : 0;
  return double(count) / (image.width() * image.height());
}

}  // namespace

using BandPanelWiring = ControllerTest;

TEST_F(BandPanelWiring, OnePanePerShownBandAndEveryEditReachesTheView)
{
  Ui_MainWindow& ui = *main_window()->ui;
  AreasWidget* panel = ui.widget_areas;
  DrawDataWidget* view = ui.widget_data_draw;
  // Opening sets the layout, the filter and the colours, and announces the layout once.
  QSignalSpy announced(panel, &AreasWidget::areasChanged);
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  EXPECT_EQ(announced.count(), 1);
  settle();

  const areas::Calc& layout = panel->GetAreas();
  ASSERT_GT(layout.GetAreaCount(), 3u);
  EXPECT_EQ(panel->panes().size(), shown_bands(layout));
  EXPECT_EQ(keys_of(view->GetAreas()), keys_of(layout));
  EXPECT_FALSE(panel->GetVisibleKeys().empty());

  // The rail filter reaches the panel: fewer panes, and the view takes the same layout.
  ui.actionRailLeft->trigger();
  settle();
  EXPECT_LT(panel->panes().size(), layout.GetAreaCount());
  EXPECT_EQ(panel->panes().size(), shown_bands(panel->GetAreas()));
  EXPECT_EQ(view->GetAreas().GetHeights().size(), panel->panes().size());
  ui.actionRailAll->trigger();
  settle();
  ASSERT_EQ(panel->panes().size(), shown_bands(panel->GetAreas()));

  // A band move reaches the view: band order, and the moved echoes drawn at the new place.
  std::size_t a = 0, b = 1;
  ASSERT_FALSE(layout.IsCoordBar(a) || layout.IsCoordBar(b));
  const QColor background = view->GetDrawParams().background;
  const QImage before = view->grabFramebuffer();
  const int a_before = drawn_pixels(before, view->GetAreas(), a, background);
  const int b_before = drawn_pixels(before, view->GetAreas(), b, background);
  ASSERT_GT(std::abs(a_before - b_before), 100) << a_before << " " << b_before;
  const std::vector<data::ChannelKeys> keys = keys_of(layout);

  ASSERT_TRUE(panel->moveArea(a, b, true));
  settle();
  EXPECT_EQ(view->GetAreas().bands[0].keys, keys[1]);
  EXPECT_EQ(view->GetAreas().bands[1].keys, keys[0]);
  const QImage after = view->grabFramebuffer();
  const int at_a = drawn_pixels(after, view->GetAreas(), a, background);
  const int at_b = drawn_pixels(after, view->GetAreas(), b, background);
  EXPECT_NEAR(at_a, b_before, 0.05 * b_before + 20);
  EXPECT_NEAR(at_b, a_before, 0.05 * a_before + 20);

  // Shift+click on a label takes its channel out of the view's visible keys.
  AreaItemWidget* first = panel->panes().front();
  ASSERT_FALSE(first->items().empty());
  AreaItemWidget::ChannelItem* item = first->items().front();
  const QPoint at = item->geometry().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, first->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(first, &press);
  EXPECT_FALSE(panel->GetVisibleKeys().contains(item->key));
  EXPECT_FALSE(view->GetWidgetParams().visible_keys.contains(item->key));

  // Closing leaves the placeholder alone.
  app->ClosePsp();
  EXPECT_TRUE(panel->panes().empty());
  EXPECT_EQ(panel->GetAreas().GetAreaCount(), 0u);
}

// The read-outs show the server's "sensitivity" values of the cached block under the cursor; a
// cursor move asks the server for none of them.
TEST_F(BandPanelWiring, CursorMoveShowsTheSensitivities)
{
  Ui_MainWindow& ui = *main_window()->ui;
  AreasWidget* panel = ui.widget_areas;
  DrawDataWidget* view = ui.widget_data_draw;
  const QString psp = passport("standard.xml");
  OpenAndWait(psp);
  settle();
  (void)view->grabFramebuffer();  // the view loads the blocks it shows
  const auto [left, right] = view->GetCoords();
  const int mm = static_cast<int>(left + (right - left) * 3 / 4);  // inside the recording

  Data probe(psp.toStdString(), server().port(), server().host());
  std::map<data::ChannelKey, int> expected;
  for (const auto& hws : probe.GetHws(mm, false).items)
    if (hws.name == "sensitivity")
      expected[{hws.rail, hws.num}] = hws.value;
  ASSERT_FALSE(expected.empty());

  server().control().ResetCounters();
  app->onCursorPos(0, mm, 40);
  EXPECT_EQ(server().control().Calls("GetData"), 0);
  int shown = 0;
  for (AreaItemWidget* pane : panel->panes())
    for (AreaItemWidget::ChannelItem* item : pane->items()) {
      const auto found = expected.find(item->key);
      const QString text =
          found == expected.end() ? QStringLiteral("--") : QString::number(found->second);
      EXPECT_EQ(item->sens_label->text(), text) << item->name;
      shown += found == expected.end() ? 0 : 1;
    }
  EXPECT_GT(shown, 0);

  // Far away nothing is cached: the read-outs clear and still nothing is requested for them.
  const int far = mm + 1'000'000;
  server().control().ResetCounters();
  app->onCursorPos(0, far, 40);
  EXPECT_EQ(server().control().Calls("GetData"), 0);
  for (AreaItemWidget* pane : panel->panes())
    for (AreaItemWidget::ChannelItem* item : pane->items())
      EXPECT_EQ(item->sens_label->text(), QStringLiteral("--")) << item->name;
}

// A splitter state stored while the data view stood alone must not leave the panel collapsed.
TEST_F(BandPanelWiring, OldSplitterStateKeepsThePanelOpen)
{
  QSplitter alone;
  alone.addWidget(new QWidget());
  alone.resize(800, 400);
  Application::settings_state().main_wnd_splitter_state = alone.saveState();
  MainWindow window(nullptr, {});
  window.resize(1000, 600);
  window.show();
  settle();
  const QList<int> sizes = window.ui->data_area_splitter->sizes();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_GT(sizes[1], 0);
  EXPECT_EQ(window.ui->widget_areas->orientation(), Qt::Vertical);
  EXPECT_EQ(window.ui->widget_areas->handleWidth(), 1);
  EXPECT_EQ(window.ui->widget_areas->minimumSize(), QSize(30, 0));
  EXPECT_EQ(window.ui->widget_areas->objectName(), QStringLiteral("widget_areas"));
}

// The Preferences preview recolours the band panel as it redraws the data view, and leaves the
// lens alone; Cancel gives the panel the stored colours back.
TEST_F(BandPanelWiring, PreferencesPreviewRecoloursThePanelNotTheLens)
{
  Ui_MainWindow& ui = *main_window()->ui;
  AreasWidget* panel = ui.widget_areas;
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  settle();
  auto* lens = main_window()->findChild<lens::LensUltrasoundDlg*>();
  ASSERT_NE(lens, nullptr);
  const DrawParameters stored = Application::settings_user().drawParameters();
  const DrawParameters lens_before = lens->form().draw_bscan->GetDrawParams();
  DrawParameters preview = stored;
  preview.background = QColor(1, 2, 3);
  preview.signal_forward = QColor(250, 240, 10);
  preview.signal_backward = QColor(10, 240, 250);
  preview.lines = QColor(7, 77, 177);
  ASSERT_NE(stored.background, preview.background);
  ASSERT_NE(stored.signal_forward, preview.signal_forward);

  // Every label in the colours of `p`: text by trend, background by shown, as painted (mostly
  // background around the name).
  const auto expect_panel_in = [&](const DrawParameters& p) {
    int labels = 0;
    for (AreaItemWidget* pane : panel->panes())
      for (AreaItemWidget::ChannelItem* item : pane->items()) {
        const QColor text = item->trend == 1    ? p.signal_forward
                            : item->trend == -1 ? p.signal_backward
                                                : p.lines;
        EXPECT_EQ(item->text_color, text) << item->name;
        EXPECT_EQ(item->bg_shown, p.background) << item->name;
        EXPECT_EQ(item->bg_hidden, p.lines) << item->name;
        EXPECT_GT(share_of(item->name_label->grab().toImage(), p.background), 0.5) << item->name;
        ++labels;
      }
    EXPECT_GT(labels, 0);
  };

  const char* buttons[][2] = {{"btn_clr_bg", "background"},
                              {"btn_clr_forward", "signal_forward"},
                              {"btn_clr_backward", "signal_backward"},
                              {"btn_clr_lines", "lines"}};
  const QColor colours[] = {preview.background, preview.signal_forward, preview.signal_backward,
                            preview.lines};
  answers.exec = [&](QDialog* dialog) {
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
      auto* button = dialog->findChild<SelectColorButton*>(buttons[i][0]);
      EXPECT_NE(button, nullptr) << buttons[i][1];
      if (button)
        button->setColor(colours[i]);
    }
    expect_panel_in(preview);
    EXPECT_EQ(ui.widget_data_draw->GetDrawParams().background, preview.background);
    EXPECT_EQ(lens->form().draw_bscan->GetDrawParams().background, lens_before.background);
    EXPECT_EQ(lens->form().draw_bscan->GetDrawParams().signal_forward, lens_before.signal_forward);
    dialog->reject();
    return int(QDialog::Rejected);
  };
  ASSERT_TRUE(ui.actionPreferences->isEnabled());
  ui.actionPreferences->trigger();
  expect_panel_in(stored);
  EXPECT_EQ(ui.widget_data_draw->GetDrawParams().background, stored.background);
}
