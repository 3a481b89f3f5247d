// The points a multimagnetic curve is drawn from: mean and variance of a rail's channels per
// sample, one segment per block.
#include "data_draw/draw_mm_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace data_draw {
namespace {

quorvex_data_lib::Multimagnetic::Channel Channel(int num, std::vector<int32_t> samples, int step)
{
  quorvex_data_lib::Multimagnetic::Channel c;
  c.ch_num = num;
  c.byte_per_sample = 4;
  c.step_mm = step;
  c.data = std::move(samples);
  return c;
}

TEST(MultimagneticPoints, MeanAndVarianceAreExactAndNeverNegative)
{
  struct Case
  {
    const char* name;
    std::vector<int32_t> values;  // one sample of each channel
    double mean;
    double var;
    double tolerance;
  };
  const Case cases[] = {
      {"small", {5, 7, 9}, 7.0, 8.0 / 3.0, 1e-6},
      // Sums of squares near 1e14: in float the variance is lost entirely.
      {"large pair", {10000000, 10000002}, 10000001.0, 1.0, 0.05},
      // Seven equal samples whose sums round so that the variance comes out below zero.
      {"equal, rounding below zero", std::vector<int32_t>(7, 100000002), 100000002.0, 0.0, 0.0},
      {"extremes", {2147483647, -2147483647 - 1}, -0.5, 4611686016279904256.25, 1e6},
      {"one channel", {-123}, -123.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    std::vector<quorvex_data_lib::Multimagnetic::Channel> group;
    for (size_t i = 0; i < c.values.size(); ++i)
      group.push_back(Channel(int(i), {c.values[i]}, 10));
    MultimagneticPlot::ChannelData data;
    data.set_block(0, {group.data(), group.size()});
    ASSERT_EQ(data.points.size(), 1u) << c.name;
    const auto& p = data.points[0];
    EXPECT_FLOAT_EQ(p.mean, static_cast<float>(c.mean)) << c.name;
    EXPECT_TRUE(std::isfinite(p.var)) << c.name;
    EXPECT_GE(p.var, 0.0f) << c.name;
    EXPECT_NEAR(p.var, c.var, c.tolerance + std::abs(c.var) * 1e-6) << c.name;
  }
}

TEST(MultimagneticPoints, PositionsStepThroughTheBlockOverTheShortestChannel)
{
  std::vector<quorvex_data_lib::Multimagnetic::Channel> group{Channel(31, {1, 2, 3, 4}, 5),
                                                              Channel(32, {3, 4, 5}, 5)};
  MultimagneticPlot::ChannelData data;
  const size_t bytes = data.set_block(1000, {group.data(), group.size()});
  EXPECT_EQ(bytes, 3 * sizeof(MultimagneticPlot::Point));
  ASSERT_EQ(data.points.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(data.points[i].pos, 1000 + 5 * i);
    EXPECT_FLOAT_EQ(data.points[i].mean, 2.0f + i);
    EXPECT_FLOAT_EQ(data.points[i].var, 1.0f);
  }
  // An empty group still closes its block's segment.
  data.set_block(2000, {});
  EXPECT_EQ(data.segments, (std::vector<uint32_t>{3, 0}));
  data.clear();
  EXPECT_TRUE(data.points.empty());
  EXPECT_TRUE(data.segments.empty());
}

}  // namespace
}  // namespace data_draw
