// The lens window over a small recording without a server, whose three channels differ in what
// the window must apply: a trend of 0 (drawn black), delay offsets (pep_delay + const_delay), a
// channel shift, and a channel name that looks like HTML. Each echo lies at a known delay and
// amplitude, so the A-scans, their marks, the depth ruler and the exported file can be checked
// value by value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "utils/dialogs.h"
#include "areas/area_loader.h"
#include "areas/calc.h"
#include "channels/channel.h"
#include "data/data.h"
#include "data/processing_param.h"
#include "draw_widget/draw_data_lens_widget.h"
#include "draw_widget/draw_data_widget.h"
#include "lens/ascan_widget.h"
#include "lens/channel_filter_widget.h"
#include "lens/lens_env.h"
#include "lens/lens_ultrasound.h"
#include "lens/lens_ultrasound_form.h"
#include "scripts/script_folder.h"
#include "scripts/scripts_manager.h"
#include "settings/draw_parameters.h"
#include "settings/lens_parameters.h"
#include "shifts/shifts.h"
#include "support/forward_dialogs.h"
#include "widgets/ampl_filter_widget.h"
#include "support/channel_builder.h"
#include "support/patience.h"
#include "widgets/ruler_widget.h"

namespace {

using Sample = quorvex_data_lib::Ultrasound::Sample;

constexpr int kBlock = 1000;
constexpr int kCursor = 5000;  // the coordinate the main cursor is put on
constexpr int kShift = 40;     // the shift of channel 2
const char* const kHostileName = "<img src=\"/nonexistent/q.png\">&Zoo";

const data::ChannelKey kBlack{1, 1};     // trend 0, offset 7 + 5, a name that looks like HTML
const data::ChannelKey kForward{1, 2};   // trend +1, offset 3 + 2, shifted by kShift
const data::ChannelKey kBackward{1, 3};  // trend -1, no offset

quorvex_data_lib::Ultrasound::Channel echoes(const data::ChannelKey& key,
                                             std::vector<Sample> samples)
{
  quorvex_data_lib::Ultrasound::Channel c;
  c.rail = key.rail;
  c.ch_num = key.num;
  c.samples = std::move(samples);
  return c;
}

// Echoes at the cursor: channel 1 at delays 62 (twice, 200 then 90) and 30; channel 2 recorded
// kShift further on, at delay 45; channel 3 at delay 70.
std::unique_ptr<Data> recording()
{
  quorvex_data_lib::DataBlock block;
  block.start_mm = kCursor - kCursor % kBlock;
  block.ultrasound.channels = {
      echoes(kBlack, {{kCursor, 62, 200}, {kCursor, 62, 90}, {kCursor, 30, 60}}),
      echoes(kForward, {{kCursor + kShift, 45, 150}}),
      echoes(kBackward, {{kCursor, 70, 100}}),
  };
  Data::Offline offline;
  offline.info.name = "values";
  offline.info.scheme_name = "values";
  // Under orientation 1 a channel's trend is read as recorded.
  offline.info.orientation = 1;
  using test_support::ChannelBuilder;
  offline.info.channels = {
      ChannelBuilder(kBlack).name(kHostileName).ultrasound(0, 100).offsets(7, 5).alpha(10),
      ChannelBuilder(kForward).name("fwd").ultrasound(0, 100).trend(1).offsets(3, 2).alpha(20),
      ChannelBuilder(kBackward).name("bwd").ultrasound(0, 100).trend(-1).alpha(30)};
  offline.range = {0, 10 * kBlock, kBlock};
  offline.loader = [block](int32_t start, int32_t, quorvex_data_lib::DataBlock& out) {
    out.start_mm = start;
    if (start == block.start_mm)
      out = block;
    return data::BlockCache::LoadResult::loaded;
  };
  return std::make_unique<Data>(std::move(offline));
}

class LensWindowValues : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qRegisterMetaType<size_t>("size_t");
    const auto dir = scripts::get_script_dir();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The depth ruler tells which channel and which delays it was asked for: the first tick's
    // value is the channel's alpha * 1000 plus the lower delay, at the lower delay's end.
    std::ofstream(dir / "GetDepthTicks.lua")
        << "function GetDepthTicks(ch, d1, d2, length)\n"
           "  return {{value = ch.alpha * 1000 + d1, position = 0, major = true},\n"
           "          {value = d2, position = 3, major = false}}\n"
           "end\n";
    scripts = std::make_unique<ScriptManager>([](const std::string&) {});
    lens::LensEnv env;
    env.dialogs = forward_to(dialogs);
    env.hws_desc = [this](const data::ChannelKey& key, int) {
      const data::Channel* c = data->channels()->get(key);
      return c ? scripts->GetChannelHWSDesc(*c, {{"<b>gain</b>", 12}}) : std::string();
    };
    env.params = &params;
    env.view.scripts = [this]() -> const ScriptManager* { return scripts.get(); };

    data = recording();
    main.resize(800, 400);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, test_support::kPatienceMs));
    main.SetData(data.get());
    areas::Calc calc;
    areas::AreaLoader::load(data->scheme(), *data->channels(), calc);
    const data::ChannelKeys keys = data->channels()->keys();
    const shifts::Values shifts{{kForward, kShift}};
    main.SetParams(&calc, &draw, &shifts, &keys);
    main.SetCoord(kCursor);

    dlg = std::make_unique<lens::LensUltrasoundDlg>(nullptr, &main, std::move(env));
    dlg->SetData(data.get());
    dlg->SetVisibleChannels(keys);
    dlg->resize(600, 700);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get(), test_support::kPatienceMs));
    PointAtTheEchoes();
  }
  void TearDown() override
  {
    dlg->SetData(nullptr);
    dlg.reset();
    main.SetData(nullptr);
    scripts.reset();
    std::filesystem::remove_all(scripts::get_script_dir());
  }

  // Puts the main cursor on kCursor in the band of the three channels.
  void PointAtTheEchoes()
  {
    const auto& calc = main.GetAreas();
    for (size_t i = 0; i < calc.GetAreaCount(); ++i) {
      if (calc.IsCoordBar(i) || calc.GetKeys(i).empty())
        continue;
      const auto bar = calc.GetBar(i, nullptr);
      ASSERT_TRUE(bar);
      const int x = main.position().GetPX(kCursor);
      const int y = bar->a + bar->height() / 2;
      QTest::mouseMove(main.windowHandle(), QPoint(x + 1, y + 1));
      QTest::mouseMove(main.windowHandle(), QPoint(x, y));
      ASSERT_EQ(main.GetLastPos().area, i);
      ASSERT_NEAR(main.GetLastPos().mm, kCursor, 3.0);
      return;
    }
    FAIL() << "no band with channels";
  }

  Ui::LensUltrasoundDialog& ui() { return dlg->form(); }
  lens::ChannelFilterWidget& row() { return *ui().channels_filter; }
  const AScanWidget::Entry* Ascan(const QColor& color)
  {
    for (const auto& entry : ui().ascan_draw->ascans)
      if (entry.color == color)
        return &entry;
    return nullptr;
  }

  std::unique_ptr<ScriptManager> scripts;
  DrawParameters draw;
  LensParameters params;
  utils::Dialogs dialogs;
  std::unique_ptr<Data> data;
  DrawDataWidget main;
  std::unique_ptr<lens::LensUltrasoundDlg> dlg;
};

TEST_F(LensWindowValues, AScansCarryTheTrendColourAndTheDelayOffset)
{
  ASSERT_EQ(ui().ascan_draw->ascans.size(), 3u);
  struct Expected
  {
    data::ChannelKey key;
    QColor color;
    int offset;
  };
  const Expected expected[] = {{kBlack, QColor(Qt::black), 12},
                               {kForward, draw.signal_forward, 5},
                               {kBackward, draw.signal_backward, 0}};
  for (const Expected& e : expected) {
    const AScanWidget::Entry* entry = Ascan(e.color);
    ASSERT_NE(entry, nullptr) << e.key.num;
    EXPECT_EQ(entry->delay_offset, e.offset) << e.key.num;
    ASSERT_FALSE(entry->samples.empty());
  }
  // The marks on the lens: one per channel, in its colour, at the first sample's coordinate as
  // recorded (the lens takes the shift off when it draws them).
  const auto& marks = dlg->form().draw_bscan->ascan_coords();
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].key, kBlack);
  EXPECT_EQ(marks[0].color, QColor(Qt::black));
  EXPECT_EQ(marks[0].coord, kCursor);
  EXPECT_EQ(marks[1].key, kForward);
  EXPECT_EQ(marks[1].coord, kCursor + kShift);
  EXPECT_EQ(marks[2].color, draw.signal_backward);
}

TEST_F(LensWindowValues, ExportWritesEveryShownChannelAtTheLensCursor)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("a.csv");
  dialogs.save_file = [&](QWidget*, const QString&, const QString&, const QString&, QString*) {
    return path;
  };
  ui().btn_save_ascan->click();
  std::ifstream in(path.toStdString());
  ASSERT_TRUE(in.good());
  std::string header;
  std::getline(in, header);
  // The coordinate written is the first sample's minus the channel's shift: the lens cursor.
  EXPECT_EQ(header, std::string("#delay;1:") + kHostileName + " 5000;1:fwd 5000;1:bwd 5000;");
  std::map<int, std::vector<int>> rows;
  for (std::string line; std::getline(in, line);) {
    std::stringstream fields(line);
    std::string field;
    std::getline(fields, field, ';');
    const int delay = std::stoi(field);
    while (std::getline(fields, field, ';'))
      rows[delay].push_back(std::stoi(field));
  }
  ASSERT_EQ(rows.size(), 101u);  // the band's delays 0..100
  EXPECT_EQ(rows.begin()->first, 0);
  // Each echo at its delay less the channel's pep_delay + const_delay; of two echoes in one
  // step the larger stays.
  EXPECT_EQ(rows[50], (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(rows[18], (std::vector<int>{60, 0, 0}));
  EXPECT_EQ(rows[40], (std::vector<int>{0, 150, 0}));
  EXPECT_EQ(rows[70], (std::vector<int>{0, 0, 100}));
  EXPECT_EQ(rows[62], (std::vector<int>{0, 0, 0}));
  // An unchecked channel is not exported.
  row().boxes()[1]->setChecked(false);
  ui().btn_save_ascan->click();
  std::ifstream again(path.toStdString());
  std::getline(again, header);
  EXPECT_EQ(header, std::string("#delay;1:") + kHostileName + " 5000;1:bwd 5000;");
}

TEST_F(LensWindowValues, LevelChooserSetsTheAScanAxisAndItsRuler)
{
  AmplFilterWidget& level = *ui().wgt_ampl_filter;
  const int lens_threshold = ui().draw_bscan->GetProcessingParam().threshold;
  struct Case
  {
    AmplFilterWidget::EAction action;
    int ampl_min;
    double log_min;
  };
  // From -15 dB: 0 dB (linear 22), then one step up to 3 dB (linear 31).
  for (const Case c :
       {Case{AmplFilterWidget::Reset, 20, -1.0}, Case{AmplFilterWidget::Prev, 29, 2.0}}) {
    level.Action(c.action);
    EXPECT_EQ(ui().ascan_draw->ampl_min, c.ampl_min);
    EXPECT_DOUBLE_EQ(ui().ascan_draw->log_min, c.log_min);
    ASSERT_TRUE(ui().ruler_ascan_ampl->ticks());
    EXPECT_EQ(*ui().ruler_ascan_ampl->ticks(), ui().ascan_draw->ampl_ticks);
    ASSERT_FALSE(ui().ascan_draw->ampl_ticks.empty());
    EXPECT_EQ(ui().ascan_draw->ampl_ticks.front().value, int(c.log_min) + 1);
  }
  // The lens view's own threshold is the main chooser's, not this one's.
  EXPECT_EQ(ui().draw_bscan->GetProcessingParam().threshold, lens_threshold);
}

TEST_F(LensWindowValues, DepthRulerAsksForTheSmallestCheckedChannelTopDelayFirst)
{
  const auto [top, bottom] = ui().draw_bscan->GetDelays();
  ASSERT_EQ(top, 100);  // larger delays above unless the setting says otherwise
  ASSERT_EQ(bottom, 0);
  const int length = ui().ruler_bscan_depth->height();
  ASSERT_TRUE(ui().ruler_bscan_depth->ticks());
  auto ticks = *ui().ruler_bscan_depth->ticks();
  ASSERT_EQ(ticks.size(), 2u);
  // Channel 1 (alpha 10); the script's lower-delay end is the bottom of the ruler.
  EXPECT_EQ(ticks[0], (TickGenerator::Tick{10'000, length, true}));
  EXPECT_EQ(ticks[1], (TickGenerator::Tick{100, length - 3, false}));
  row().boxes()[0]->setChecked(false);
  ticks = *ui().ruler_bscan_depth->ticks();
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].value, 20'000) << "channel 2 is now the smallest checked one";
}

TEST_F(LensWindowValues, ChannelNamesAreShownAsText)
{
  ASSERT_EQ(row().boxes().size(), 3u);
  QCheckBox* box = row().boxes()[0];
  // A '&' of the name is doubled for the button, which then shows it and takes no shortcut.
  EXPECT_EQ(box->text(), QStringLiteral("1:<img src=\"/nonexistent/q.png\">&&Zoo (1)"));
  EXPECT_TRUE(QKeySequence::mnemonic(box->text()).isEmpty());
  for (QLabel* label : dlg->findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  // The description script writes the name into its HTML as text.
  const QPoint at = box->geometry().center();
  QHelpEvent event(QEvent::ToolTip, at, row().mapToGlobal(at));
  QCoreApplication::sendEvent(&row(), &event);
  const QString tip = QToolTip::text();
  QToolTip::hideText();
  EXPECT_TRUE(
      tip.contains(QStringLiteral("&lt;img src=&quot;/nonexistent/q.png&quot;&gt;&amp;Zoo")))
      << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;gain&lt;/b&gt;"))) << tip.toStdString();
  EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
}

}  // namespace
