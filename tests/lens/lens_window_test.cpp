#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include "draw_widget/draw_data_lens_widget.h"
#include "draw_widget/draw_data_widget_param.h"
#include "draw_widget/view_fixture.h"
#include "lens/ascan_widget.h"
#include "lens/channel_filter_widget.h"
#include "lens/lens_env.h"
#include "lens/lens_ultrasound.h"
#include "lens/lens_ultrasound_form.h"
#include "scripts/script_folder.h"
#include "scripts/scripts_manager.h"
#include "settings/lens_parameters.h"
#include "settings/settings.h"
#include "support/forward_dialogs.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/ruler_widget.h"
#include "widgets/select_color_button.h"
#include "support/patience.h"

namespace {

using namespace view_test;

class LensWindow : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qRegisterMetaType<size_t>("size_t");
    Show(main);
    data = Open(server, main);
    main.SetCoord(data->coords().first + 3000);
    Build();
  }
  // The window over the fixture's sources, shown.
  void Build()
  {
    if (dlg)
      dlg->SetData(nullptr);
    dlg = std::make_unique<lens::LensUltrasoundDlg>(nullptr, &main, Env());
    dlg->SetData(data.get());
    dlg->SetVisibleChannels(data->channels()->keys());
    dlg->resize(600, 700);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get(), test_support::kPatienceMs));
  }
  void TearDown() override
  {
    dlg->SetData(nullptr);
    dlg.reset();
    main.SetData(nullptr);
    if (own_scripts) {
      scripts = nullptr;
      own_scripts.reset();
      std::filesystem::remove_all(scripts::get_script_dir());
    }
  }
  // The window's depth ticks come from `script`, a GetDepthTicks of the case's own in a fresh
  // script folder, through a script manager of the case's own; the folder goes with the case.
  void UseDepthTicks(const char* script)
  {
    const auto dir = scripts::get_script_dir();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "GetDepthTicks.lua") << script;
    own_scripts = std::make_unique<ScriptManager>([](const std::string&) {});
    scripts = own_scripts.get();
  }
  // Nine major ticks falling from 300 by 50: labels of three digits and a minus.
  static constexpr const char* kFallingTicks =
      "function GetDepthTicks(channel, first, last, length)\n"
      "  local ticks = {}\n"
      "  for i = 0, 8 do\n"
      "    ticks[#ticks + 1] = {value = 300 - 50 * i, position = i * length // 8, major = true}\n"
      "  end\n"
      "  return ticks\n"
      "end\n";
  lens::LensEnv Env()
  {
    lens::LensEnv env;
    env.dialogs = forward_to(dialogs);
    env.hws_desc = [this](const data::ChannelKey& key, int mm) {
      desc_asked.push_back(key);
      desc_coord = mm;
      return std::string("<b>desc</b>");
    };
    env.hws_curve = [this](const data::ChannelKey&, int) { return curve; };
    env.params = &params;
    env.state = state.get();
    env.view.scripts = [this]() -> const ScriptManager* { return scripts; };
    return env;
  }

  // Bands of the main view that hold channels, with their rows.
  std::vector<std::pair<size_t, areas::Calc::Bar>> Bands() const
  {
    std::vector<std::pair<size_t, areas::Calc::Bar>> bands;
    const auto& calc = main.GetAreas();
    for (size_t i = 0; i < calc.GetAreaCount(); ++i)
      if (!calc.IsCoordBar(i) && !calc.GetKeys(i).empty())
        if (const auto bar = calc.GetBar(i, nullptr))
          bands.emplace_back(i, *bar);
    return bands;
  }
  void MoveTo(size_t nth, int x = kWidth / 2)
  {
    const auto bands = Bands();
    ASSERT_LT(nth, bands.size());
    const auto& bar = bands[nth].second;
    // A move to where the cursor already is never arrives: step aside first.
    QTest::mouseMove(main.windowHandle(), QPoint(x + 1, bar.a + bar.height() / 2 + 1));
    QTest::mouseMove(main.windowHandle(), QPoint(x, bar.a + bar.height() / 2));
    ASSERT_EQ(main.GetLastPos().area, bands[nth].first);
  }
  Ui::LensUltrasoundDialog& ui() { return dlg->form(); }
  DrawDataLensWidget& view() { return *ui().draw_bscan; }
  lens::ChannelFilterWidget& row() { return *ui().channels_filter; }
  void Hover(int box)
  {
    const QPoint at = row().boxes()[box]->geometry().center();
    QHelpEvent event(QEvent::ToolTip, at, row().mapToGlobal(at));
    QCoreApplication::sendEvent(&row(), &event);
  }

  data_server::TestServer server;
  DrawDataWidget main;
  std::unique_ptr<Data> data;
  std::unique_ptr<lens::LensUltrasoundDlg> dlg;
  LensParameters params;
  std::unique_ptr<settings::SettingsState> state;
  utils::Dialogs dialogs;
  const ScriptManager* scripts = nullptr;
  std::unique_ptr<ScriptManager> own_scripts;  // UseDepthTicks's
  std::vector<data::ChannelKey> desc_asked;
  int desc_coord = 0;
  std::vector<scripts::HwsCurvePoint> curve{{10, 100, false}, {60, 50, false}};
};

TEST(LensCoordRuler, CountsFromTheFirstLabel)
{
  std::vector<TickGenerator::Tick> ticks{
      {-3, 0, false}, {120, 10, true}, {125, 15, false}, {130, 20, true}, {-2147483000, 30, true}};
  lens::LensUltrasoundDlg::coord_tick_processor(ticks);
  EXPECT_EQ(ticks, (std::vector<TickGenerator::Tick>{
                       {-3, 0, false},
                       {0, 10, true},
                       {125, 15, false},
                       {10, 20, true},
                       {static_cast<int32_t>(int64_t{-2147483000} - 120), 30, true}}));
  std::vector<TickGenerator::Tick> minors{{5, 0, false}};
  lens::LensUltrasoundDlg::coord_tick_processor(minors);
  EXPECT_EQ(minors.front().value, 5);
}

TEST_F(LensWindow, FollowsTheMainCursorWithBandChannelsAndAScans)
{
  MoveTo(0);
  const auto [left, right] = view().GetCoords();
  EXPECT_NEAR((left + right) / 2, main.GetLastPos().mm, 1.0);
  const data::ChannelKeys keys = main.GetAreas().GetKeys(Bands()[0].first);
  EXPECT_EQ(row().boxes().size(), data->channels(keys).size());
  EXPECT_EQ(row().GetKeys(true), keys);
  EXPECT_FALSE(ui().ascan_draw->ascans.empty());
  const auto [top, bottom] = view().GetDelays();
  EXPECT_EQ(ui().ascan_draw->delay_min, std::min(top, bottom));
  EXPECT_EQ(ui().ascan_draw->delay_max, std::max(top, bottom));
  EXPECT_EQ(*ui().ruler_bscan_delay->ticks(), view().GetTicks(true));
  EXPECT_EQ(*ui().ruler_ascan_delay->ticks(), ui().ascan_draw->delay_ticks);
  // A-scan marks on the lens, one per drawn channel.
  EXPECT_EQ(view().ascan_coords().size(), ui().ascan_draw->ascans.size());
}

TEST_F(LensWindow, HiddenChannelsLeaveLensAndAScansSurviveBandChangesAndGoWithTheRecording)
{
  ASSERT_GE(Bands().size(), 3u);
  MoveTo(1);
  const size_t shown = ui().ascan_draw->ascans.size();
  ASSERT_GE(row().boxes().size(), 2u);
  const data::ChannelKey first = *row().GetKeys(true).begin();
  row().boxes()[0]->setChecked(false);
  EXPECT_TRUE(view().GetWidgetParams().hidden_keys.contains(first));
  EXPECT_TRUE(dlg->hidden_keys().contains(first));
  EXPECT_LE(ui().ascan_draw->ascans.size(), shown);
  for (const auto& mark : view().ascan_coords())
    EXPECT_FALSE(mark.key == first);

  MoveTo(2);
  EXPECT_FALSE(row().GetKeys(true).contains(first));
  MoveTo(1);
  EXPECT_FALSE(row().boxes()[0]->isChecked());
  EXPECT_TRUE(row().GetKeys(false).contains(first));

  auto other =
      std::make_unique<Data>(server.passport("standard.xml"), server.port(), server.host());
  dlg->SetData(other.get());
  EXPECT_TRUE(dlg->hidden_keys().empty());
  EXPECT_TRUE(row().boxes().empty());
  main.SetData(other.get());
  data.swap(other);
  other.reset();  // the old recording is gone
  areas::Calc calc;
  areas::AreaLoader::load(data->scheme(), *data->channels(), calc);
  const data::ChannelKeys all = data->channels()->keys();
  main.SetParams(&calc, nullptr, nullptr, &all);
  main.SetCoord(data->coords().first + 3000);
  MoveTo(1);
  EXPECT_TRUE(row().GetKeys(false).empty());
  EXPECT_FALSE(row().boxes().empty());
}

TEST_F(LensWindow, SaveScaleKeepsTheLensZoom)
{
  MoveTo(0);
  ASSERT_TRUE(ui().cb_save_scale->isChecked());
  view().SetScale(777);
  MoveTo(0, kWidth / 2 + 20);
  EXPECT_EQ(view().GetScale(), 777);
  ui().cb_save_scale->setChecked(false);
  EXPECT_EQ(params.save_scale, 0);
  MoveTo(0, kWidth / 2 + 40);
  const int from_main = view().GetScale();
  EXPECT_NE(from_main, 777);
  view().SetScale(777);
  MoveTo(0, kWidth / 2 + 60);
  EXPECT_EQ(view().GetScale(), from_main);
}

TEST_F(LensWindow, HoverShowsTheDescriptionAndTheCurveUntilTheNextToggle)
{
  MoveTo(1);
  ASSERT_GE(row().boxes().size(), 2u);
  const data::ChannelKey first = *row().GetKeys(true).begin();
  Hover(0);
  ASSERT_EQ(desc_asked.size(), 1u);
  EXPECT_EQ(desc_asked[0], first);
  EXPECT_EQ(desc_coord, static_cast<int>(std::lround(view().GetLastPos().mm)));
  EXPECT_TRUE(dlg->curve_keys().contains(first));
  EXPECT_EQ(ui().ascan_draw->curve_points, curve);

  // The option off: no curve even for a hovered channel.
  ui().cb_hws_curve->setChecked(false);
  EXPECT_TRUE(ui().ascan_draw->curve_points.empty());
  ui().cb_hws_curve->setChecked(true);
  EXPECT_EQ(ui().ascan_draw->curve_points, curve);

  row().boxes()[1]->setChecked(false);
  EXPECT_TRUE(dlg->curve_keys().empty());
  EXPECT_TRUE(ui().ascan_draw->curve_points.empty());
}

TEST_F(LensWindow, OptionsAreSavedAndApplied)
{
  MoveTo(0);
  ui().cb_ascan_log_ampl->setChecked(true);
  EXPECT_EQ(ui().ruler_ascan_ampl->units(), QStringLiteral("dB"));
  EXPECT_TRUE(ui().ascan_draw->log_lvl);
  ui().cb_ascan_log_ampl->setChecked(false);
  EXPECT_EQ(params.ascan_ampl_lg, 0);
  EXPECT_TRUE(ui().ruler_ascan_ampl->units().isEmpty());
  EXPECT_EQ(*ui().ruler_ascan_ampl->ticks(),
            TickGenerator::get_tics(255, 0, 10, ui().ascan_draw->height()));
  ui().cb_show_grid->setChecked(false);
  EXPECT_FALSE(view().grid_shown());
  ui().clr_grid->setColor(QColor(1, 2, 3));
  EXPECT_EQ(params.clr_grid, QColor(1, 2, 3));
  ui().cb_show_ascan_pos->setChecked(false);
  EXPECT_TRUE(view().ascan_coords().empty());
  ui().cb_ascan_bars->setChecked(false);
  EXPECT_FALSE(ui().ascan_draw->bars);
  EXPECT_EQ(params.ascan_bars, 0);
}

// The grid colour's dialog is the window's own.
TEST_F(LensWindow, GridColourIsAskedThroughTheWindowsDialogs)
{
  MoveTo(0);
  QWidget* asked_over = nullptr;
  dialogs.color = [&](const QColor& initial, QWidget* parent, const QString&) {
    EXPECT_EQ(initial, params.clr_grid);
    asked_over = parent;
    return QColor(4, 5, 6);
  };
  ui().clr_grid->click();
  EXPECT_NE(asked_over, nullptr);
  EXPECT_EQ(params.clr_grid, QColor(4, 5, 6));
}

TEST_F(LensWindow, ClosingWhileShownStoresStateAndStopsFollowing)
{
  state = std::make_unique<settings::SettingsState>();
  Build();
  MoveTo(0);
  const size_t boxes = row().boxes().size();
  dlg->close();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_FALSE(state->lens_us_geometry.isEmpty());
  EXPECT_FALSE(state->lens_us_splitter_state.isEmpty());
  const double centre = view().GetLastPos().mm;
  MoveTo(1);
  EXPECT_EQ(view().GetLastPos().mm, centre);
  EXPECT_EQ(row().boxes().size(), boxes);
  // A new window restores the splitter it stored.
  lens::LensUltrasoundDlg again(nullptr, &main, Env());
  EXPECT_EQ(again.form().main_splitter->saveState(), state->lens_us_splitter_state);
}

TEST_F(LensWindow, ExportFailureShowsSaveError)
{
  MoveTo(0);
  ASSERT_FALSE(ui().ascan_draw->ascans.empty());
  const QString path = QStringLiteral("/nonexistent-folder/a.txt");
  dialogs.save_file = [&](QWidget*, const QString&, const QString&, const QString&, QString*) {
    return path;
  };
  QString title, text;
  QWidget* parent = nullptr;
  dialogs.critical = [&](QWidget* p, const QString& t, const QString& x) {
    parent = p;
    title = t;
    text = x;
  };
  ui().btn_save_ascan->click();
  EXPECT_EQ(parent, dlg.get());
  EXPECT_EQ(title, QStringLiteral("Save error"));
  EXPECT_EQ(text, QStringLiteral("Script write failed: ") + path);
}

TEST_F(LensWindow, ThrowingDepthScriptLeavesAnEmptyRulerAndOneLinePerCall)
{
  UseDepthTicks("function GetDepthTicks() error('ruler broke', 0) end");
  testing::internal::CaptureStderr();
  MoveTo(0);
  const std::string err = testing::internal::GetCapturedStderr();
  scripts = nullptr;
  ASSERT_TRUE(ui().ruler_bscan_depth->ticks());
  EXPECT_TRUE(ui().ruler_bscan_depth->ticks()->empty());
  EXPECT_NE(err.find("LensUltrasoundDlg::update_depth_ticks: GetDepthTicks Script error: ruler "
                     "broke\n"),
            std::string::npos)
      << err;
  // Every unchecked: the depth ruler is empty without asking the script.
  for (QCheckBox* box : row().boxes())
    box->setChecked(false);
  EXPECT_TRUE(ui().ruler_bscan_depth->ticks()->empty());
}

// The ink of a ruler's labels, as painted: the runs of ink along the ruler (columns of a
// horizontal ruler below its marks, rows of a vertical one right of them) parted by at least
// three blank lines, and whether ink touches an edge of the ruler (a label cut there).
struct LabelInk
{
  std::vector<std::pair<int, int>> runs;  // first and last line of each
  bool at_edge = false;
};

LabelInk label_ink(RulerWidget& ruler, bool vertical)
{
  QImage image(ruler.size(), QImage::Format_RGB32);
  ruler.render(&image);
  const int w = image.width();
  const int h = image.height();
  const auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) < 160; };
  // Right of a vertical ruler's marks, below a horizontal one's; the units caption left out.
  const QRect caption = ruler.units().isEmpty()
                            ? QRect()
                            : QFontMetrics(ruler.font())
                                  .boundingRect(ruler.rect(),
                                                vertical ? (Qt::AlignHCenter | Qt::AlignBottom)
                                                         : (Qt::AlignLeft | Qt::AlignVCenter),
                                                ruler.units())
                                  .adjusted(-1, -5, 5, 1);
  LabelInk found;
  int blank = 3;
  const int lines = vertical ? h : w;
  for (int line = 0; line < lines; ++line) {
    bool any = false;
    for (int across = 9; across < (vertical ? w : h); ++across) {
      const int x = vertical ? across : line;
      const int y = vertical ? line : across;
      if (caption.contains(x, y) || !ink(x, y))
        continue;
      any = true;
      found.at_edge |= x == 0 || x == w - 1 || y == 0 || y == h - 1;
    }
    if (!any) {
      ++blank;
      continue;
    }
    if (blank >= 3)
      found.runs.push_back({line, line});
    found.runs.back().second = line;
    blank = 0;
  }
  return found;
}

// At the window's default size and at half of it, the labels of the A-scan's delay axis and of
// the depth ruler (a tick script of the test's own, from -100 mm) each stand whole inside their
// ruler and apart from their neighbours: no run of ink longer than the widest label.
TEST_F(LensWindow, RulerLabelsStandWholeAndApartAtTheDefaultSizeAndHalfOfIt)
{
  UseDepthTicks(kFallingTicks);
  const QSize full(463, 423);
  for (const QSize size : {full, full / 2}) {
    SCOPED_TRACE(size.width());
    dlg->resize(size);
    QCoreApplication::processEvents();
    MoveTo(0);
    // Echoes from 95 to 265 µs, as a deep channel gives: labels of three digits.
    ui().ascan_draw->SetDelayRange(95, 265);
    QCoreApplication::processEvents();
    struct Case
    {
      const char* name;
      RulerWidget* ruler;
      bool vertical;
      std::vector<QString> texts;
    };
    std::vector<Case> cases = {{"A-scan delays", ui().ruler_ascan_delay, false, {}},
                               {"depths", ui().ruler_bscan_depth, true, {}}};
    for (Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(c.ruler->ticks());
      int majors = 0;
      int widest = 0;
      const QFontMetrics metrics(c.ruler->font());
      for (const TickGenerator::Tick& tick : *c.ruler->ticks())
        if (tick.major) {
          ++majors;
          widest =
              std::max(widest, c.vertical ? metrics.height()
                                          : metrics.horizontalAdvance(QString::number(tick.value)));
        }
      ASSERT_GE(majors, 3);
      const LabelInk ink = label_ink(*c.ruler, c.vertical);
      EXPECT_FALSE(ink.at_edge) << "a label is cut at the ruler's edge";
      EXPECT_GE(ink.runs.size(), c.vertical ? 1u : 2u);
      for (const auto& [first, last] : ink.runs)
        EXPECT_LE(last - first + 1, widest) << "labels run together at " << first;
    }
  }
}

// The rulers beside the lens view, delays then depths, read apart in every band at the window's
// default size and at its least: across both rulers, at the height of any of their labels, no
// run of ink (ink less than a space apart counted as one) is wider than the widest label, so that
// a label runs neither into its tick mark, which then reads as its minus ("-100-100"), nor into
// the marks of the next ruler ("100-50"). The amplitude chooser shows its
// level whole at both sizes.
TEST_F(LensWindow, BandRulersReadApartAndTheLevelShowsWholeAtTheDefaultAndTheLeastSize)
{
  UseDepthTicks(kFallingTicks);
  RulerWidget* delays = ui().ruler_bscan_delay;
  RulerWidget* depths = ui().ruler_bscan_depth;
  for (const QSize size : {QSize(463, 423), QSize(1, 1)}) {
    dlg->resize(size);
    QCoreApplication::processEvents();
    SCOPED_TRACE(dlg->width());
    const size_t bands = Bands().size();
    size_t read = 0;  // the bands whose rulers have labels
    for (size_t band = 0; band < bands; ++band) {
      SCOPED_TRACE(band);
      MoveTo(band);
      QCoreApplication::processEvents();
      ASSERT_TRUE(delays->ticks() && depths->ticks());
      const int apart = QFontMetrics(delays->font()).horizontalAdvance(QLatin1Char(' '));
      QWidget* frame = delays->parentWidget();
      ASSERT_EQ(depths->parentWidget(), frame);
      QImage image(frame->size(), QImage::Format_RGB32);
      image.fill(Qt::white);
      frame->render(&image);
      const int left = std::min(delays->x(), depths->x());
      const int right = std::max(delays->geometry().right(), depths->geometry().right());
      int widest = 0;
      std::vector<std::pair<int, QString>> rows;
      for (RulerWidget* ruler : {delays, depths})
        for (const RulerWidget::Label& label : ruler->Labels()) {
          widest = std::max(widest, label.box.width());
          const QRect box = label.box.translated(ruler->pos());
          for (int y = box.top(); y <= box.bottom(); ++y)
            rows.emplace_back(y, label.text);
        }
      if (rows.empty())
        continue;  // a band whose rulers have no labels at this size
      ++read;
      for (const auto& [y, text] : rows) {
        int run = 0;
        int blank = apart;
        int longest = 0;
        for (int x = left; x <= right; ++x) {
          if (qGray(image.pixel(x, y)) >= 160) {
            ++blank;
            continue;
          }
          run = blank >= apart ? 1 : run + blank + 1;
          blank = 0;
          longest = std::max(longest, run);
        }
        EXPECT_LE(longest, widest)
            << "labels run together at the row " << y << " of \"" << text.toStdString() << "\"";
      }
    }
    EXPECT_GE(read, 3u);
    auto* level = ui().wgt_ampl_filter->findChild<QComboBox*>();
    ASSERT_NE(level, nullptr);
    QStyleOptionComboBox option;
    option.initFrom(level);
    option.currentText = level->currentText();
    const QRect field = level->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, level);
    EXPECT_GE(field.width(), level->fontMetrics().horizontalAdvance(level->currentText()))
        << "the level reads cut: " << level->currentText().toStdString();
  }
}

TEST_F(LensWindow, WithoutRecordingTheRowEmptiesAndThePlotIsBare)
{
  MoveTo(0);
  dlg->SetData(nullptr);
  MoveTo(0);
  EXPECT_TRUE(row().boxes().empty());
  EXPECT_TRUE(ui().ascan_draw->ascans.empty());
  EXPECT_TRUE(view().ascan_coords().empty());
}

}  // namespace
