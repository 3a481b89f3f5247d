#include "tile_fixture.h"

#include "data_draw/builder_data_texture_drawer.h"

#include <QOpenGLExtraFunctions>

#include <cmath>
#include <functional>
#include <limits>

namespace data_draw::test {
namespace {

using test_support::ColorNear;

class Ultrasound : public TileTest
{};

const QColor kFailedGrey(128, 128, 128);

TEST_P(Ultrasound, ForwardAndBackwardEchoesMeetAtTheirMaximum)
{
  AddSample(1, 500, 50, 100);
  AddSample(1, 500, 50, 200);
  AddSample(2, 500, 50, 50);
  AddSample(2, 700, 30, 80);
  AddSample(3, 300, 30, 255);  // trend 0: never drawn
  Open();
  const QImage tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(500, 50), QColor(50, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(499, 49), QColor(50, 200, 0), 2));
  // Larger delays higher up (delay_max at the top): delay 30 is row 70.
  EXPECT_TRUE(ColorNear(tile.pixelColor(700, 70), QColor(80, 0, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(300, 70), QColor(0, 0, 0), 0));
  EXPECT_TRUE(ColorNear(tile.pixelColor(503, 50), QColor(0, 0, 0), 0)) << "a point covers 2.5 px";
  EXPECT_TRUE(ColorNear(tile.pixelColor(500, 150), QColor(0, 0, 0), 0));
}

TEST_P(Ultrasound, HiddenChannelsAndChannelsWithoutBandDrawNothing)
{
  AddSample(1, 500, 50, 200);
  AddSample(2, 600, 50, 200);
  Open();
  visible -= data::ChannelKey{0, 1};
  QImage tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(500, 50), QColor(0, 0, 0), 0));
  EXPECT_TRUE(ColorNear(tile.pixelColor(600, 50), QColor(200, 0, 0), 2));
  // A band with an empty delay range draws nothing.
  calc.SetDelays({{40, 40}}, {{}});
  tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(600, 50), QColor(0, 0, 0), 0));
}

TEST_P(Ultrasound, ShiftMovesSamplesBack)
{
  AddSample(1, 530, 50, 200);
  AddSample(2, 1020, 50, 90);  // in the next block, shifted into this tile
  Open();
  shifts[data::ChannelKey{0, 1}] = 30;
  shifts[data::ChannelKey{0, 2}] = 100;
  const QImage tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(500, 50), QColor(0, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(530, 50), QColor(0, 0, 0), 0));
  EXPECT_TRUE(ColorNear(tile.pixelColor(920, 50), QColor(90, 0, 0), 2));
}

TEST_P(Ultrasound, DelaysOutsideTheBandLandOnItsEdge)
{
  AddSample(1, 200, 150, 200);  // beyond delay_max
  AddSample(2, 400, -20, 100);  // below delay_min
  AddSample(1, 600, 30, 120);   // with the channel's delay offset 10: drawn at 40..
  delay_offset = 10;
  Open();
  // delays_greater_below 0: delay_max at the top.
  QImage tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(200, 0), QColor(0, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(400, 99), QColor(100, 0, 0), 2));
  // The band spans delays 10..110 for channel 1: delay 30 sits 80 rows below the top.
  EXPECT_TRUE(ColorNear(tile.pixelColor(600, 80), QColor(0, 120, 0), 2));
  params.delays_greater_below = 1;
  tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(200, 99), QColor(0, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(400, 0), QColor(100, 0, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(600, 20), QColor(0, 120, 0), 2));
}

TEST_P(Ultrasound, GroundEntriesAreBarsAndAmplitudesSaturate)
{
  UsChannel(0, 1).ground.push_back({300, 320, 60, 255});  // delay 60: row 40
  AddSample(1, 100, 50, 400);                             // saturates
  AddSample(2, 100, 20, -50);                             // negative: nothing (delay 20: row 80)
  Open();
  const QImage tile = Render();
  for (int x : {299, 300, 310, 320})
    EXPECT_TRUE(ColorNear(tile.pixelColor(x, 40), QColor(0, 255, 0), 2)) << x;
  EXPECT_TRUE(ColorNear(tile.pixelColor(324, 40), QColor(0, 0, 0), 0));
  EXPECT_TRUE(ColorNear(tile.pixelColor(100, 50), QColor(0, 255, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(100, 80), QColor(0, 0, 0), 0));
}

// Ground entries whose ends lie further apart than the int32 range (both ends pass the reply's
// checks) cover the tile as the bars they are, either way round, shifted or not.
TEST_P(Ultrasound, GroundEntriesLongerThanTheIntRangeCoverTheTile)
{
  struct Case
  {
    int32_t start, end;
    int shift;
  };
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  for (const Case c :
       {Case{2000000000, -2000000000, 0}, Case{-2000000000, 2000000000, 0}, Case{kMin, kMax, 0},
        Case{kMax, kMin, 0}, Case{kMin, kMax, -300}, Case{kMax, kMin, 300}}) {
    SCOPED_TRACE(testing::Message() << c.start << " .. " << c.end << " shift " << c.shift);
    blocks.clear();
    UsChannel(0, 1).ground.push_back({c.start, c.end, 60, 255});  // delay 60: row 40
    Open();
    shifts[data::ChannelKey{0, 1}] = c.shift;
    const QImage tile = Render();
    for (int x : {0, 1, 500, 998, 999})
      EXPECT_TRUE(ColorNear(tile.pixelColor(x, 40), QColor(0, 255, 0), 2)) << x;
    EXPECT_TRUE(ColorNear(tile.pixelColor(500, 60), QColor(0, 0, 0), 0));
  }
}

TEST_P(Ultrasound, ColourMapCornersFollowTheSettings)
{
  AddSample(1, 100, 50, 255);
  AddSample(2, 200, 50, 255);
  AddSample(1, 300, 50, 255);
  AddSample(2, 300, 50, 255);
  Open();
  params = DrawParameters();
  params.lines = QColor(0, 0, 0, 0);
  const QImage tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(50, 50), params.background, 1));
  EXPECT_TRUE(ColorNear(tile.pixelColor(100, 50), params.signal_forward, 1));
  EXPECT_TRUE(ColorNear(tile.pixelColor(200, 50), params.signal_backward, 1));
  EXPECT_TRUE(ColorNear(tile.pixelColor(300, 50), params.signal_cross, 1));
}

TEST_P(Ultrasound, ColourMapRendersAgainOnlyOnARealChange)
{
  Open();
  Render();
  auto& colormap = builder->drawer()->m_colormap;
  const int first = colormap.generation();
  struct Step
  {
    const char* name;
    std::function<void(DrawParameters&)> change;
    bool renders;
  };
  const Step steps[] = {
      {"same", [](DrawParameters&) {}, false},
      {"factor by 0.0005", [](DrawParameters& p) { p.color_factor = 1.0005; }, false},
      {"factor by 0.002", [](DrawParameters& p) { p.color_factor = 1.002; }, true},
      {"line colour", [](DrawParameters& p) { p.lines = QColor(1, 2, 3, 0); }, false},
      {"cross colour", [](DrawParameters& p) { p.signal_cross = QColor(9, 9, 9); }, true},
  };
  int expected = first;
  for (const auto& step : steps) {
    step.change(params);
    Render();
    expected += step.renders ? 1 : 0;
    EXPECT_EQ(colormap.generation(), expected) << step.name;
  }
}

TEST(ColormapColors, FactorFromTheSettingsFileIsClamped)
{
  const std::pair<double, double> cases[] = {{1.0, 1.0},          {0.0, 0.1},   {-3.0, 0.1},
                                             {std::nan(""), 1.0}, {50.0, 10.0}, {0.5, 0.5}};
  for (const auto& [factor, used] : cases) {
    DrawParameters p;
    p.color_factor = factor;
    EXPECT_DOUBLE_EQ(ColormapTexture::Colors(p).factor, used) << factor;
  }
  EXPECT_NE(ColormapTexture::Colors(), ColormapTexture::Colors(DrawParameters()));
}

TEST_P(Ultrasound, ZeroSizeTileGivesNoTexture)
{
  Open();
  for (QSize size : {QSize(0, 200), QSize(1000, 0), QSize(0, 0)}) {
    std::shared_ptr<openGL_primitives::Texture> texture;
    EXPECT_NO_THROW(texture = builder->Draw(*data, Request(0, 1000, size), 0));
    EXPECT_FALSE(texture);
  }
}

TEST_P(Ultrasound, ThrowingLayerLeavesCallerFramebufferAndCleanState)
{
  throwing.insert(0);
  AddSample(1, 500, 50, 200);
  Open();
  test_support::GlTarget caller(gl(), QSize(4, 4));
  EXPECT_THROW(builder->Draw(*data, Request(), caller.framebuffer()), std::runtime_error);
  EXPECT_EQ(openGL_primitives::CurrentFramebuffer(gl()), caller.framebuffer());
  GLint program = -1;
  GLint vao = -1;
  gl().glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  gl().glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(vao, 0);
  EXPECT_FALSE(gl().glIsEnabled(GL_BLEND));
  // The builder stays usable.
  throwing.clear();
  const QImage tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(500, 50), QColor(0, 200, 0), 2));
}

TEST_P(Ultrasound, TileWithAFailedBlockIsDrawnButMarkedIncomplete)
{
  AddSample(1, 500, 50, 200);
  AddSample(1, 1500, 50, 200);
  // The server stops answering from block 1000 on (3000 is the neighbour the magnetic filter
  // borrows from): the tile shows block 0 alone.
  failing = {1000, 2000, 3000};
  Open();
  QImage tile = Render(Request(0, 2000, QSize(2000, 200)));
  EXPECT_TRUE(ColorNear(tile.pixelColor(500, 50), QColor(0, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(999, 150), QColor(0, 0, 0), 0));
  // The block that could not be had is the grey of a failed tile, never clean rail.
  for (const QPoint p : {QPoint(1000, 0), QPoint(1500, 50), QPoint(1999, 199)})
    EXPECT_TRUE(ColorNear(tile.pixelColor(p), kFailedGrey, 1)) << p.x() << "," << p.y();
  EXPECT_FALSE(builder->last_complete());
  // The server answers again: once the refused blocks' pause is over, the rebuilt tile has the
  // block and is complete.
  failing.clear();
  clock.advance(quorvex_data_lib::RetryPolicy{}.block_pause.first);
  tile = Render(Request(0, 2000, QSize(2000, 200)));
  EXPECT_TRUE(ColorNear(tile.pixelColor(1500, 50), QColor(0, 200, 0), 2));
  EXPECT_TRUE(builder->last_complete());

  // A block that fails while a later one loads: the first tile misses it and is incomplete...
  failing = {1000};
  Open();
  tile = Render(Request(0, 2000, QSize(2000, 200)));
  EXPECT_TRUE(ColorNear(tile.pixelColor(500, 50), QColor(0, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(1500, 50), kFailedGrey, 1));
  EXPECT_FALSE(builder->last_complete());
  // ...past its pause it is asked for once more and refused again, below block 2000 now: the
  // block cache keeps it as an empty hole and never asks for it again, so the rebuilt tiles are
  // complete, the last without a server request.
  clock.advance(quorvex_data_lib::RetryPolicy{}.block_pause.first);
  Render(Request(0, 2000, QSize(2000, 200)));
  EXPECT_TRUE(builder->last_complete());
  const int loads_before = loads;
  tile = Render(Request(0, 2000, QSize(2000, 200)));
  EXPECT_TRUE(builder->last_complete());
  EXPECT_EQ(loads, loads_before);
  EXPECT_TRUE(ColorNear(tile.pixelColor(1500, 50), QColor(0, 0, 0), 0));

  // Blocks outside the recording's range are no failure.
  range_end = 500;
  failing = {1000};
  Open();
  Render(Request(0, 2000, QSize(2000, 200)));
  EXPECT_TRUE(builder->last_complete());
}

// The server goes away while the user scrolls back over loaded ground: the blocks that find no
// server are grey in their tile (widened by the largest shift) and not kept as holes; once the
// server answers the tile is built whole.
TEST_P(Ultrasound, BlocksLostToAnOutageAreGreyAndComeBack)
{
  AddSample(1, 500, 50, 200);
  AddSample(1, 1500, 50, 200);
  AddSample(1, 2500, 50, 200);
  Open();
  Render(Request(3000, 1000, QSize(1000, 200)));  // block 3000 loaded: 1000 lies below it
  unreachable = {1000};
  shifts[data::ChannelKey{0, 1}] = 100;
  QImage tile = Render(Request(0, 3000, QSize(3000, 200)));
  EXPECT_FALSE(builder->last_complete());
  EXPECT_TRUE(ColorNear(tile.pixelColor(400, 50), QColor(0, 200, 0), 2));
  for (const int x : {900, 1400, 2099})
    EXPECT_TRUE(ColorNear(tile.pixelColor(x, 50), kFailedGrey, 1)) << x;
  EXPECT_TRUE(ColorNear(tile.pixelColor(2400, 50), QColor(0, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(2150, 150), QColor(0, 0, 0), 0));

  unreachable.clear();
  tile = Render(Request(0, 3000, QSize(3000, 200)));
  EXPECT_TRUE(builder->last_complete());
  EXPECT_TRUE(ColorNear(tile.pixelColor(1400, 50), QColor(0, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(1000, 150), QColor(0, 0, 0), 0));
}

// A tile over more blocks than the block cache keeps: every layer reads the blocks the tile
// loaded first, so none is loaded twice, and the echoes at both ends are drawn.
TEST_P(Ultrasound, ATileWiderThanTheBlockCacheLoadsEachBlockOnce)
{
  range_start = 0;
  range_end = 1200000;
  AddSample(1, 500, 50, 200);
  AddSample(1, 1199500, 50, 200);
  Open();
  const QImage tile = Render(Request(0, 1200000, QSize(1200, 200)));
  EXPECT_TRUE(builder->last_complete());
  EXPECT_EQ(loads, 1201);  // blocks 0 .. 1200000
  EXPECT_TRUE(ColorNear(tile.pixelColor(0, 50), QColor(0, 200, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(1199, 50), QColor(0, 200, 0), 2));
}

// The magnetic filter borrows from the blocks next to those it draws: a tile asks for them
// together with its own, each once, and never for a block outside the recording's range (here
// 0..5000), at either end.
TEST_P(Ultrasound, ATileAsksEachBlockOnceAndNoneOutsideTheRecording)
{
  range_start = 0;
  range_end = 5000;
  for (int start = 0; start <= 5000; start += 1000)
    AddMagnetic(start, 30, std::vector<int32_t>(40, 100), 25);
  AddSample(1, 500, 50, 200);
  Open();
  Render(Request(0, 3000, QSize(300, 200)));
  EXPECT_TRUE(builder->last_complete());
  EXPECT_EQ(load_starts, (std::vector<int>{0, 1000, 2000, 3000, 4000}));
  Render(Request(3000, 3000, QSize(300, 200)));
  EXPECT_TRUE(builder->last_complete());
  EXPECT_EQ(load_starts, (std::vector<int>{0, 1000, 2000, 3000, 4000, 5000}));
}

QUORVEX_GL_TEST_SUITE(Ultrasound);

}  // namespace
}  // namespace data_draw::test
