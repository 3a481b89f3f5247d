#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>

#include "lens/ascan_widget.h"

namespace {

using Sample = quorvex_data_lib::Ultrasound::Sample;

QImage render(AScanWidget& w)
{
  QImage image(w.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  w.render(&image);
  return image;
}

int count_not(const QImage& image, int row, QRgb colour)
{
  int n = 0;
  for (int x = 0; x < image.width(); ++x)
    n += image.pixel(x, row) != colour ? 1 : 0;
  return n;
}

bool all_of(const QImage& image, QRgb colour)
{
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != colour)
        return false;
  return true;
}

// A plot with a white background and a grid that cannot be seen on it.
struct Plot
{
  AScanWidget w;
  Plot(int width, int height)
  {
    w.resize(width, height);
    w.bg_color = Qt::white;
    w.grid_color = Qt::white;
  }
};

TEST(AScanWidget, EmptyInvertedOrTooWideRangeShowsOnlyTheBackground)
{
  struct Range
  {
    int min, max;
  };
  for (const Range r :
       {Range{0, 0}, Range{10, 5}, Range{-40000, 40000}, Range{INT32_MIN, INT32_MAX}}) {
    Plot p(120, 80);
    p.w.bg_color = QColor(10, 200, 30);
    p.w.grid_color = Qt::black;
    p.w.SetDelayRange(r.min, r.max);
    p.w.AddAscan(Qt::blue, {{0, 3, 200}}, 0);
    EXPECT_TRUE(all_of(render(p.w), QColor(10, 200, 30).rgb())) << r.min << ".." << r.max;
  }
}

TEST(AScanWidget, OneSampleIsAPeakOrABarOneStepWide)
{
  for (const bool bars : {false, true}) {
    Plot p(110, 100);
    p.w.bars = bars;
    p.w.SetDelayRange(0, 10);
    p.w.AddAscan(Qt::blue, {{0, 5, 255}}, 0);
    const QImage image = render(p.w);
    const int lit = count_not(image, 3, qRgb(255, 255, 255));
    // A step is 11 px wide: the bar fills it at the top, the peak is a point there.
    if (bars)
      EXPECT_GE(lit, 9);
    else
      EXPECT_LE(lit, 3);
    EXPECT_GE(lit, 1) << bars;
    // The column of the step is coloured down to the bottom; far columns stay white above it.
    EXPECT_NE(image.pixel(55, 50), qRgb(255, 255, 255)) << bars;
    EXPECT_EQ(image.pixel(10, 50), qRgb(255, 255, 255)) << bars;
    EXPECT_EQ(image.pixel(100, 50), qRgb(255, 255, 255)) << bars;
  }
}

TEST(AScanWidget, DelayOffsetAndOutOfRangeSamplesLandInTheEndBins)
{
  Plot p(110, 100);
  p.w.bars = true;
  p.w.SetDelayRange(100, 110);
  // 205 - 100 = 105, the middle step; 50 - 100 clamps to the first step.
  p.w.AddAscan(Qt::blue, {{0, 205, 255}, {0, 50, 255}}, 100);
  const QImage image = render(p.w);
  EXPECT_NE(image.pixel(55, 3), qRgb(255, 255, 255));
  EXPECT_NE(image.pixel(2, 3), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(30, 3), qRgb(255, 255, 255));
}

TEST(AScanWidget, DecibelTicksAndTheHeavyZeroLine)
{
  AScanWidget w;
  w.resize(200, 380);
  w.bg_color = Qt::white;
  w.grid_color = Qt::black;
  w.SetLogLvl(true);
  w.SetDelayRange(0, 100);
  ASSERT_EQ(w.ampl_ticks.size(), 13u);
  for (size_t i = 0; i < w.ampl_ticks.size(); ++i) {
    const int db = -15 + 3 * static_cast<int>(i);
    EXPECT_EQ(w.ampl_ticks[i], (TickGenerator::Tick{db, 370 - 30 * static_cast<int>(i), true}));
  }
  // Amplitude 22 is 0 dB: on the heavy line at row 220; amplitude 0 on the bottom line.
  EXPECT_EQ(w.ampl2y(380, 22), 220);
  EXPECT_EQ(w.ampl2y(380, 0), 380);
  const QImage image = render(w);
  const int x = 3;  // between delay grid lines
  for (int row : {219, 220, 221})
    EXPECT_NE(image.pixel(x, row), qRgb(255, 255, 255)) << row;
  for (int row : {218, 222, 249, 251})
    EXPECT_EQ(image.pixel(x, row), qRgb(255, 255, 255)) << row;
  EXPECT_NE(image.pixel(x, 250), qRgb(255, 255, 255));
}

TEST(AScanWidget, SetMinAmplTable)
{
  struct Case
  {
    int linear, db;
    int ampl_min;
    double log_min;
  };
  for (const Case c : {Case{1, -15, 0, -16.0}, Case{300, 0, 254, -1.0}, Case{50, 30, 48, 21.0},
                       Case{-7, -100, 0, -101.0}}) {
    AScanWidget w;
    w.SetMinAmpl(c.linear, c.db);
    EXPECT_EQ(w.ampl_min, c.ampl_min) << c.linear;
    EXPECT_DOUBLE_EQ(w.log_min, c.log_min) << c.db;
  }
}

TEST(AScanWidget, GainCurveOfExtremeValuesStaysInsideThePlot)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const bool log : {false, true}) {
    AScanWidget w;
    w.resize(100, 80);
    w.SetLogLvl(log);
    w.SetDelayRange(0, 50);
    std::vector<scripts::HwsCurvePoint> points;
    for (const float v : {nan, inf, -inf, 1.0e30f, -1.0e30f, 1.0e9f, 3.0f})
      for (const bool level : {false, true})
        points.push_back({INT32_MAX, v, level});
    points.push_back({INT32_MIN, 0.0f, false});
    for (const auto& point : points) {
      const QPointF q = w.curvePoint2QPoint(80, point);
      EXPECT_GE(q.y(), 0.0);
      EXPECT_LE(q.y(), 80.0);
      EXPECT_TRUE(std::isfinite(q.x()));
    }
    w.SetHwsCurve(points, Qt::red);
    render(w);
  }
}

// Level points become amplitudes (22 * 10^(dB / 20), rounded) and then rows, on either scale;
// -40 dB and below are the bottom line. Amplitude points are rounded to the nearest integer.
TEST(AScanWidget, GainCurvePointsLandOnTheRowsOfTheirAmplitudes)
{
  struct Case
  {
    float value;
    bool level;
    int linear_row;  // H = 380, 0..255
    int db_row;      // H = 380, -16..22 dB
  };
  const Case cases[] = {
      {0.0f, true, 380 - 22 * 380 / 255, 220},   // amplitude 22, 0 dB: the heavy line
      {6.0f, true, 380 - 44 * 380 / 255, 160},   // amplitude 44, 6.02 dB
      {20.0f, true, 380 - 220 * 380 / 255, 20},  // amplitude 220, 20 dB
      {-12.0f, true, 380 - 6 * 380 / 255, 333},  // amplitude 6 (5.53 rounded), -11.3 dB
      {-40.0f, true, 380, 380},
      {-60.0f, true, 380, 380},
      {127.6f, false, 380 - 128 * 380 / 255, 68},  // amplitude 128, 15.3 dB
      {22.4f, false, 380 - 22 * 380 / 255, 220},
  };
  for (const bool log : {false, true}) {
    AScanWidget w;
    w.resize(200, 380);
    w.SetLogLvl(log);
    w.SetDelayRange(10, 90);
    for (const Case& c : cases) {
      const QPointF point = w.curvePoint2QPoint(380, {35, c.value, c.level});
      EXPECT_DOUBLE_EQ(point.x(), 25.0) << "delay steps from delay_min";
      EXPECT_DOUBLE_EQ(point.y(), log ? c.db_row : c.linear_row)
          << c.value << (c.level ? " dB" : "") << (log ? " on the dB scale" : " on 0..255");
    }
  }
}

// Echoes sharing a delay step draw one bar at the largest amplitude, whatever their order.
TEST(AScanWidget, LargestAmplitudeOfADelayStepIsDrawn)
{
  for (const bool larger_first : {true, false}) {
    Plot p(110, 255);
    p.w.bars = true;
    p.w.SetDelayRange(0, 10);
    std::vector<Sample> samples{{0, 5, 250}, {0, 5, 100}, {0, 2, 60}};
    if (!larger_first)
      std::swap(samples[0], samples[1]);
    p.w.AddAscan(Qt::blue, samples, 0);
    const QImage image = render(p.w);
    // The top of the profile in a column of a step: the first row that is not white.
    auto top = [&](int x) {
      for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != qRgb(255, 255, 255))
          return y;
      return image.height();
    };
    EXPECT_NEAR(top(55), p.w.ampl2y(255, 250), 1) << larger_first;
    EXPECT_NEAR(top(22), p.w.ampl2y(255, 60), 1) << larger_first;
  }
}

TEST(AScanWidget, OnePointCurveIsNotDrawn)
{
  auto red_pixels = [](const std::vector<scripts::HwsCurvePoint>& points) {
    Plot p(100, 100);
    p.w.SetDelayRange(0, 100);
    p.w.SetHwsCurve(points, Qt::red);
    const QImage image = render(p.w);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        n += qRed(image.pixel(x, y)) > qGreen(image.pixel(x, y)) + 60 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(red_pixels({{50, 128, false}}), 0);
  EXPECT_GT(red_pixels({{10, 128, false}, {90, 128, false}}), 50);
}

TEST(AScanWidget, TicksFollowSizeAndAnnounceEveryRecomputation)
{
  AScanWidget w;
  int announced = 0;
  QObject::connect(&w, &AScanWidget::ticks_changed, [&] { ++announced; });
  w.resize(500, 200);
  w.SetDelayRange(0, 100);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(w.delay_ticks, TickGenerator::get_tics(0, 100, 10, 500));
  EXPECT_EQ(w.ampl_ticks, TickGenerator::get_tics(255, 0, 10, 200));
  w.SetDelayRange(0, 100);
  EXPECT_EQ(announced, 2);
}

}  // namespace
