// Pixel probes of the magnetic layer (curves and C-scan) and the block border lines and labels.
#include "tile_fixture.h"

#include "data_draw/builder_data_texture_drawer.h"
#include "data_draw/draw_mm_cscan.h"
#include "openGL_primitives/bitmap_font.h"
#include "openGL_primitives/line_holder.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace data_draw::test {
namespace {

using test_support::ColorNear;

// Magnetic samples are kept below 32 per channel, so the filter of the enumerator passes them
// unchanged. All samples of a channel sit 100 mm apart from the block start: columns 0..900.
class Magnetic : public TileTest
{
protected:
  static constexpr int kStep = 100;

  void SetUp() override
  {
    TileTest::SetUp();
    params.mm_zero = 0;
    params.mm_ampl = 1000;
    params.mm_disp = 1000;
  }

  void AddConstant(int num, int value)
  {
    AddMagnetic(0, num, std::vector<int32_t>(10, value), kStep);
  }

  // The lane of rail 0 as (top, bottom) rows.
  std::pair<float, float> Lane()
  {
    Request();
    const auto lane = snapshot.GetPosition(data::ChannelKey{0, 30});
    EXPECT_TRUE(lane.has_value());
    return lane.value_or(std::pair<float, float>{0.f, 0.f});
  }

  // The image row a curve at lane fraction t (0 bottom, 1 top) is drawn through.
  int RowAt(double t)
  {
    const auto [top, bottom] = Lane();
    return static_cast<int>(std::floor(bottom - (bottom - top) * t));
  }

  // Lane fraction of a curve value in the curve plot.
  double CurveT(double value, double offset = 0.0) const
  {
    const double a = std::clamp((value - params.mm_zero) / params.mm_ampl + offset, -1.0, 1.0);
    return a * 0.5 + 0.5;
  }
};

TEST_P(Magnetic, PerChannelCurvesSitOnTheirOwnZeroLines)
{
  // Three channels in one lane: zero lines at 1/4, 1/2, 3/4 from the bottom; value 10 of 1000
  // raises each by half a row onto a pixel centre.
  AddConstant(31, 10);
  AddConstant(32, 10);
  AddConstant(33, 10);
  Open();
  const QColor colors[] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(100, 200, 100)};
  for (int mode : {0, 4, -1}) {
    params.mm_mode = mode;
    const QImage tile = Render();
    for (int idx = 0; idx < 3; ++idx) {
      const double offset = 2.0 * (idx + 1) / 4.0 - 1.0;
      const int row = RowAt(CurveT(10, offset));
      for (int x : {50, 450, 850}) {
        EXPECT_TRUE(ColorNear(tile.pixelColor(x, row), colors[idx], 2))
            << "mode " << mode << " channel " << idx << " x " << x << " row " << row;
      }
      EXPECT_TRUE(ColorNear(tile.pixelColor(450, row + 3), QColor(0, 0, 0), 0))
          << "mode " << mode << " channel " << idx;
    }
    // Past the last sample of the block there is no curve.
    EXPECT_TRUE(ColorNear(tile.pixelColor(950, RowAt(CurveT(10, 0.0))), QColor(0, 0, 0), 0))
        << mode;
  }
}

TEST_P(Magnetic, MeanCurveShadesByDispersionAndModeTwoAddsTheDispersionCurve)
{
  // Two channels 10 +- 255: mean 10, standard deviation 255 of mm_disp 1000.
  AddConstant(31, 10 + 255);
  AddConstant(32, 10 - 255);
  Open();
  params.color_mm_mean = QColor(0, 255, 0);
  params.color_mm_mean_hot = QColor(255, 0, 0);
  params.color_mm_mean_disp = QColor(0, 0, 255);
  const double d = 255.0 / params.mm_disp;
  const QColor shaded(static_cast<int>(std::lround(255 * d)),
                      static_cast<int>(std::lround(255 * (1 - d))), 0);
  const int mean_row = RowAt(CurveT(10));
  const int disp_row = RowAt(d);

  struct Case
  {
    int mode;
    bool dispersion;
  };
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    params.mm_mode = c.mode;
    const QImage tile = Render();
    for (int x : {50, 450, 850}) {
      EXPECT_TRUE(ColorNear(tile.pixelColor(x, mean_row), shaded, 2))
          << "mode " << c.mode << " x " << x;
      EXPECT_TRUE(ColorNear(tile.pixelColor(x, disp_row),
                            c.dispersion ? params.color_mm_mean_disp : QColor(0, 0, 0),
                            c.dispersion ? 2 : 0))
          << "mode " << c.mode << " x " << x;
    }
    // No per-channel curves in the mean modes.
    EXPECT_TRUE(ColorNear(tile.pixelColor(450, RowAt(CurveT(10 + 255))), QColor(0, 0, 0), 0))
        << c.mode;
  }
}

TEST_P(Magnetic, CurvesFollowLaneShiftAndVisibility)
{
  AddConstant(31, 10);
  Open();
  params.mm_mode = 1;
  params.color_mm_mean = QColor(0, 255, 0);
  const int row = RowAt(CurveT(10));

  QImage tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(30, row), QColor(0, 255, 0), 2));
  EXPECT_TRUE(ColorNear(tile.pixelColor(940, row), QColor(0, 0, 0), 0));

  // Drawn at p + 50.
  shifts[data::ChannelKey{0, 30}] = 50;
  tile = Render();
  EXPECT_TRUE(ColorNear(tile.pixelColor(30, row), QColor(0, 0, 0), 0));
  EXPECT_TRUE(ColorNear(tile.pixelColor(940, row), QColor(0, 255, 0), 2));

  // A hidden lane draws nothing, in every mode.
  visible -= data::ChannelKey{0, 30};
  for (int mode : {0, 1, 2, 3}) {
    params.mm_mode = mode;
    tile = Render();
    for (int y : {RowAt(0.1), row, RowAt(0.9)})
      EXPECT_TRUE(ColorNear(tile.pixelColor(450, y), QColor(0, 0, 0), 0)) << mode << " " << y;
  }
}

TEST_P(Magnetic, CScanRampStopsAroundTheZeroValue)
{
  params.mm_mode = 3;
  params.background = QColor(40, 80, 120);
  params.color_mm_cscan_0 = QColor(0, 0, 255);
  params.color_mm_cscan_1 = QColor(0, 255, 255);
  params.color_mm_cscan_2 = QColor(255, 255, 0);
  params.color_mm_cscan_3 = QColor(255, 0, 0);
  const auto mix = [](const QColor& a, const QColor& b, double f) {
    return QColor(static_cast<int>(std::lround(a.red() + (b.red() - a.red()) * f)),
                  static_cast<int>(std::lround(a.green() + (b.green() - a.green()) * f)),
                  static_cast<int>(std::lround(a.blue() + (b.blue() - a.blue()) * f)));
  };
  struct Case
  {
    int zero;
    int value;
    QColor expected;
    int tolerance;
  };
  const Case cases[] = {
      {0, -800, params.color_mm_cscan_0, 2},
      {0, -5000, params.color_mm_cscan_0, 2},
      {0, -400, params.color_mm_cscan_1, 2},
      {0, 0, params.background, 2},
      {0, 400, params.color_mm_cscan_2, 2},
      {0, 800, params.color_mm_cscan_3, 2},
      {0, 3000, params.color_mm_cscan_3, 2},
      {0, -600, mix(params.color_mm_cscan_0, params.color_mm_cscan_1, 0.5), 3},
      {0, 200, mix(params.background, params.color_mm_cscan_2, 0.5), 3},
      {300, -500, params.color_mm_cscan_0, 2},
      {300, 300, params.background, 2},
      {300, 1100, params.color_mm_cscan_3, 2},
  };
  for (const auto& c : cases) {
    blocks.clear();
    AddConstant(31, c.value);
    Open();
    params.mm_zero = c.zero;
    const QImage tile = Render();
    // One channel fills the lane from edge to edge.
    for (double t : {0.05, 0.5, 0.95})
      for (int x : {50, 450, 850})
        EXPECT_TRUE(ColorNear(tile.pixelColor(x, RowAt(t)), c.expected, c.tolerance))
            << "zero " << c.zero << " value " << c.value << " x " << x << " t " << t;
  }
}

TEST(BlockBorderLabels, HexadecimalAndKilometresMetresMillimetres)
{
  struct Case
  {
    int off;
    const char* hex;
    const char* km;
  };
  const Case cases[] = {
      {0, "0x00000000", "000.000.000"},           {4096, "0x00001000", "000.004.096"},
      {1234567, "0x0012d687", "001.234.567"},     {8192000, "0x007d0000", "008.192.000"},
      {2147483647, "0x7fffffff", "2147.483.647"},
  };
  for (const auto& c : cases) {
    const auto [hex, km] = BlockBorderLabels(c.off);
    EXPECT_EQ(hex, c.hex) << c.off;
    EXPECT_EQ(km, c.km) << c.off;
  }
}

class BlockBorders : public TileTest
{};

TEST_P(BlockBorders, OneLinePer4096MillimetresFromTheBorderAtOrBelowTheTileStart)
{
  Open();
  Render();
  auto* drawer = builder->drawer();
  ASSERT_NE(drawer, nullptr);
  struct Case
  {
    int start;
    int length;
    std::vector<int> borders;
  };
  const Case cases[] = {
      {4000, 1067, {0, 4096}}, {8190, 1067, {4096, 8192}}, {0, 1000, {0}},
      {4096, 4096, {4096}},    {-5000, 6000, {-4096, 0}},  {-4096, 100, {-4096}},
  };
  params.color_block_border = QColor(10, 20, 30);
  test_support::GlTarget target(gl(), QSize(1000, 200));
  for (const auto& c : cases) {
    target.bind();
    openGL_primitives::LineHolder lines;
    drawer->draw_block_borders(Request(c.start, c.length), lines);
    ASSERT_EQ(lines.count(), static_cast<int>(2 * c.borders.size())) << c.start;
    for (size_t i = 0; i < c.borders.size(); ++i) {
      const float x = static_cast<float>(c.borders[i] - c.start) / c.length;
      const auto& top = lines.data()[2 * i];
      const auto& bottom = lines.data()[2 * i + 1];
      EXPECT_NEAR(top.x, 2 * x - 1, 1e-5) << c.start << " " << c.borders[i];
      EXPECT_NEAR(bottom.x, 2 * x - 1, 1e-5) << c.start << " " << c.borders[i];
      EXPECT_FLOAT_EQ(top.y, 1.f);
      EXPECT_FLOAT_EQ(bottom.y, -1.f);
      EXPECT_EQ(top.pattern & 0xFFFFu, 0xFFFFu);
      EXPECT_NEAR(top.r, 10 / 255.f, 1e-6);
      EXPECT_NEAR(top.g, 20 / 255.f, 1e-6);
      EXPECT_NEAR(top.b, 30 / 255.f, 1e-6);
    }
  }
}

TEST_P(BlockBorders, LabelsStartFiveColumnsRightOfTheBorder)
{
  // S 8190, L 1067 over 2048 px: the border at 8192 is at x = 2 / 1067, its labels at column 8.
  Open();
  params.show_block_border = 1;
  params.color_block_border = QColor(255, 255, 255);
  const QSize size(2048, 200);
  const QImage tile = Render(Request(8190, 1067, size));
  const int line = static_cast<int>(size.width() * (2.0 / 1067));
  const auto lit = [&](int x0, int x1, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        count += ColorNear(tile.pixelColor(x, y), params.color_block_border, 2) ? 1 : 0;
    return count;
  };
  // The border line, full height.
  EXPECT_GT(lit(line - 1, line + 2, 100, 200), 90);
  // Nothing between the line and the labels' first column, nor above the first label.
  EXPECT_EQ(lit(line + 2, 8, 0, 60), 0);
  EXPECT_EQ(lit(8, 200, 0, 5), 0);
  EXPECT_EQ(lit(8, 200, 37, 60), 0);
  // The two labels of border 8192, glyph by glyph: top edges at rows 5 and 21, from column 8.
  struct Label
  {
    int row;
    std::string text;
  };
  for (const Label& label : {Label{5, "0x00002000"}, Label{21, "000.008.192"}}) {
    int mismatches = 0;
    for (size_t i = 0; i < label.text.size(); ++i)
      for (int r = 0; r < 16; ++r)
        for (int col = 0; col < 8; ++col) {
          const bool set = openGL_primitives::GlyphPixel(
              openGL_primitives::GlyphIndex(static_cast<unsigned char>(label.text[i])), col, r);
          const QColor pixel = tile.pixelColor(8 + 8 * static_cast<int>(i) + col, label.row + r);
          mismatches +=
              ColorNear(pixel, set ? params.color_block_border : QColor(0, 0, 0), 2) ? 0 : 1;
        }
    EXPECT_EQ(mismatches, 0) << label.text;
  }
  // Nothing after the longer label.
  EXPECT_EQ(lit(8 + 11 * 8, 200, 5, 37), 0);

  // Switched off: no line and no labels.
  params.show_block_border = 0;
  const QImage plain = Render(Request(8190, 1067, size));
  for (int y : {10, 30, 150})
    for (int x = 0; x < 100; ++x)
      ASSERT_FALSE(ColorNear(plain.pixelColor(x, y), params.color_block_border, 2))
          << x << " " << y;
}

QUORVEX_GL_TEST_SUITE(Magnetic);
QUORVEX_GL_TEST_SUITE(BlockBorders);

}  // namespace
}  // namespace data_draw::test
