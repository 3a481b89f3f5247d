// A frame of the data view that leaves passes out is the same to the byte as one that makes every
// pass: over cached tiles, under notebook marks and a selection, beside a tile that could not be
// drawn, in the lens view and in off-screen images. Before each frame the view's framebuffer is
// filled with a colour the view never paints, so that a pixel a lean frame forgets shows.
#include "draw_widget/view_fixture.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "areas/area_loader.h"
#include "channels/channels.h"
#include "data/notebook.h"
#include "draw_widget/draw_data_select_rect.h"
#include "draw_widget/draw_notebook.h"
#include "draw_widget/draw_data_lens_widget.h"
#include "draw_widget/frame_passes.h"

namespace {

using draw_widget::FramePasses;
using namespace view_test;

const QColor kSentinel(255, 0, 255);
const QColor kGrey(128, 128, 128);

// Every pass left out, and each one alone.
std::vector<std::pair<std::string, FramePasses>> LeanPasses()
{
  std::vector<std::pair<std::string, FramePasses>> cases{{"all left out", FramePasses{}}};
  FramePasses one = FramePasses::All();
  one.clear_gaps_only = true;
  cases.emplace_back("grey only in the gaps", one);
  one = FramePasses::All();
  one.blit_tiles = true;
  cases.emplace_back("RGB tiles blitted", one);
  one = FramePasses::All();
  one.rgba_tiles = true;
  cases.emplace_back("RGBA tiles drawn by the copy shader", one);
  one = FramePasses::All();
  one.painter_when_needed = true;
  cases.emplace_back("painter only when needed", one);
  one = FramePasses::All();
  one.keep_framebuffer = true;
  cases.emplace_back("framebuffer kept", one);
  return cases;
}

// Fills the view's framebuffer with the sentinel colour, as a frame that painted something else
// would have left it.
void Smear(DrawDataWidget& view)
{
  view.makeCurrent();
  QOpenGLFunctions* gl = view.context()->functions();
  gl->glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
  gl->glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  view.doneCurrent();
}

QImage Frame(DrawDataWidget& view, const FramePasses& passes)
{
  view.SetFramePasses(passes);
  Smear(view);
  return view.grabFramebuffer();
}

// Compares the frames of every lean set of passes with the frame of every pass.
void ExpectSameFrames(DrawDataWidget& view)
{
  const QImage full = Frame(view, FramePasses::All());
  ASSERT_FALSE(full.isNull());
  EXPECT_EQ(Count(full, full.rect(), kSentinel), 0);
  for (const auto& [name, passes] : LeanPasses()) {
    const QImage lean = Frame(view, passes);
    EXPECT_EQ(lean.format(), full.format()) << name;
    EXPECT_TRUE(lean == full) << name << ": " << Count(lean, lean.rect(), kSentinel)
                              << " pixels never painted";
  }
  view.SetFramePasses({});
}

class FramePassesView : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qRegisterMetaType<size_t>("size_t");
    Show(view);
    data = Open(server, view);
    view.SetCoord(data->coords().first + 4000);
  }
  void TearDown() override { view.SetData(nullptr); }

  data_server::TestServer server;
  DrawDataWidget view;
  std::unique_ptr<Data> data;
};

TEST_F(FramePassesView, LeanFrameByDefaultKeepsTheFramebuffer)
{
  DrawDataWidget fresh;
  EXPECT_EQ(fresh.updateBehavior(), QOpenGLWidget::PartialUpdate);
  fresh.SetFramePasses(FramePasses::All());
  EXPECT_EQ(fresh.updateBehavior(), QOpenGLWidget::NoPartialUpdate);
}

TEST_F(FramePassesView, TilesAndPathCoordinatesAlone)
{
  // Tiles covering the view and the path coordinate text: no marks, no selection.
  view.grabFramebuffer();
  ASSERT_TRUE(view.notebook().marks().empty());
  ExpectSameFrames(view);
  // A frame that starts where a tile starts, and one left of the recording's start.
  view.SetCoord(data->coords().first);
  ExpectSameFrames(view);
}

// Blitted tiles are cut to the framebuffer at both edges of the view, where the tiles reach past
// them; the cut frame is the same as the frame of tiles drawn through the copy shader, at scales
// where one tile spans the view and where several do.
TEST_F(FramePassesView, TilesReachingPastBothEdges)
{
  const int width = view.getResolution().width();
  auto reach_past_both = [&] {
    const auto tiles = view.position().GetPositions();
    return !tiles.empty() && tiles.front().rect.left() < 0 && tiles.back().rect.right() >= width;
  };
  for (const int scale : {1000, 20000}) {
    view.SetScale(scale);
    // Small steps, so that both edges of the view fall inside tiles within a few of them.
    for (int step = 0; step < 100 && !reach_past_both(); ++step)
      view.SetCoord(data->coords().first + 4000 + step * scale / 50);
    ASSERT_TRUE(reach_past_both()) << scale;
    ExpectSameFrames(view);
  }
}

TEST_F(FramePassesView, UnderNotebookMarksAndASelection)
{
  const int first = data->coords().first;
  quorvex_data_lib::NotebookRecord rec;
  rec.included = true;
  rec.mark_coord = first + 4000;
  ASSERT_GE(data->GetNotebook()->SaveRecord(rec), 0);
  rec.included = false;
  rec.mark_coord = first + 4100;
  ASSERT_GE(data->GetNotebook()->SaveRecord(rec), 0);
  view.UpdateNotebook();
  ASSERT_EQ(view.notebook().marks().size(), 2u);
  ExpectSameFrames(view);

  const auto line = view.GetAreas().GetCentralLine();
  ASSERT_TRUE(line.has_value());
  QWindow* window = view.windowHandle();
  QTest::mousePress(window, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, line->a - 60));
  QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, Qt::ShiftModifier,
                    QPoint(300, line->a - 20));
  ASSERT_TRUE(view.selection().active());
  ExpectSameFrames(view);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, line->a - 20));
}

// Off-screen images keep the framebuffer's alpha channel, so these compare it too: RGBA tiles
// hold alpha 1 wherever RGB tiles read as 1, under every magnetic mode, block borders with their
// labels and the tile border.
TEST_F(FramePassesView, OffscreenImagesUnderEveryMagneticMode)
{
  DrawParameters params;
  params.show_block_border = 1;
  params.show_texture_border = 1;
  for (int mode = 0; mode <= 3; ++mode) {
    params.mm_mode = mode;
    view.SetParams(nullptr, &params, nullptr, nullptr);
    for (const auto& [name, passes] : LeanPasses()) {
      view.SetFramePasses(FramePasses::All());
      const QImage full = view.DrawOffscreen(QSize(500, 300), data->coords().first + 2500, 20000);
      view.SetFramePasses(passes);
      const QImage lean = view.DrawOffscreen(QSize(500, 300), data->coords().first + 2500, 20000);
      ASSERT_FALSE(full.isNull());
      ASSERT_TRUE(full.hasAlphaChannel());
      EXPECT_TRUE(lean == full) << "mode " << mode << ", " << name;
    }
  }
  view.SetFramePasses({});
}

TEST_F(FramePassesView, LensView)
{
  DrawDataLensWidget lens;
  Show(lens);
  lens.SetData(data.get());
  const auto& calc = view.GetAreas();
  for (size_t i = 0; i < calc.GetAreaCount(); ++i)
    if (!calc.IsCoordBar(i))
      if (const auto bar = calc.GetBar(i, nullptr)) {
        QTest::mouseMove(view.windowHandle(), QPoint(kWidth / 2, bar->a + bar->height() / 2));
        break;
      }
  ASSERT_TRUE(lens.UpdateLens(view, true));
  ExpectSameFrames(lens);
  lens.SetData(nullptr);
}

// A recording without a server whose blocks from `kFail` on cannot be read at all: the tile that
// needs them throws while it is built and stays grey beside a tile that is drawn.
constexpr int kBlock = 1000;
constexpr int kEnd = 100 * kBlock;

std::unique_ptr<Data> FailingRecording(int fail_from)
{
  Data::Offline offline;
  offline.info.name = "gap";
  offline.info.scheme_name = "gap";
  offline.info.orientation = 1;
  for (int num = 1; num <= 2; ++num) {
    quorvex_data_lib::ChannelInfo c;
    c.rail = 1;
    c.num = num;
    c.name = "ch" + std::to_string(num);
    c.type = data::Channel::AMPL_DELAY;
    c.delay_min = 0;
    c.delay_max = 100;
    offline.info.channels.push_back(c);
  }
  offline.range = {0, kEnd, kBlock};
  offline.loader = [fail_from](int32_t start, int32_t, quorvex_data_lib::DataBlock& block) {
    if (start >= fail_from)
      throw std::runtime_error("block unreadable");
    block.start_mm = start;
    quorvex_data_lib::Ultrasound::Channel ch;
    ch.rail = 1;
    ch.ch_num = 1;
    for (int mm = start; mm < start + kBlock; mm += 7)
      ch.samples.push_back({mm, static_cast<int16_t>(10 + mm % 80), 200});
    block.ultrasound.channels.push_back(ch);
    return data::BlockCache::LoadResult::loaded;
  };
  return std::make_unique<Data>(std::move(offline));
}

TEST(FramePassesGap, BesideATileThatCouldNotBeDrawn)
{
  DrawDataWidget view;
  Show(view);
  // Where the view's second tile starts at this scale, with the view's left edge just before it.
  view.SetScale(1000);
  view.SetCoord(kEnd / 2);
  const auto tiles = view.position().GetPositions();
  ASSERT_GE(tiles.size(), 2u);
  const int border = tiles[1].mm_start;
  const double half_view = (view.GetCoords().second - view.GetCoords().first) / 2;
  const int centre = border + static_cast<int>(half_view) - 100;

  auto data = FailingRecording(border - border % kBlock + kBlock);
  view.SetData(data.get());
  areas::Calc calc;
  areas::AreaLoader::load(data->scheme(), *data->channels(), calc);
  const DrawParameters params;
  const data::ChannelKeys keys = data->channels()->keys();
  view.SetParams(&calc, &params, nullptr, &keys);
  view.SetScale(1000);
  view.SetCoord(centre);

  testing::internal::CaptureStderr();
  const QImage frame = Frame(view, FramePasses{});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("block unreadable"), std::string::npos) << err;
  // The drawn tile on the left, the grey of the missing one on the right.
  const auto placed = view.position().GetPositions();
  ASSERT_GE(placed.size(), 2u);
  const int gap_from = placed[1].rect.left();
  ASSERT_GT(gap_from, 0);
  ASSERT_LT(gap_from, kWidth);
  // The rows above the central line, where no path coordinate text ("---" without a server) is.
  const auto line = view.GetAreas().GetCentralLine();
  ASSERT_TRUE(line.has_value());
  const QRect gap(gap_from, 0, kWidth - gap_from, line->a);
  EXPECT_EQ(Count(frame, gap, kGrey), gap.width() * gap.height());
  EXPECT_EQ(Count(frame, QRect(0, 0, gap_from, kHeight), kGrey), 0);

  testing::internal::CaptureStderr();
  ExpectSameFrames(view);
  testing::internal::GetCapturedStderr();
  view.SetData(nullptr);
}

}  // namespace
