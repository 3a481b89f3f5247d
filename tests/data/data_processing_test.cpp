#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "data/data_processing.h"

namespace {

using data::DataProcessing;
using data::ProcessingParam;
using Sample = quorvex_data_lib::Ultrasound::Sample;
using Ground = quorvex_data_lib::Ultrasound::Ground;

// One run: one coordinate, delays stepping by one from `delay`.
std::vector<Sample> OneRun(std::vector<int> ampls, int coord = 100, int delay = 50)
{
  std::vector<Sample> samples;
  for (size_t i = 0; i < ampls.size(); ++i)
    samples.push_back(
        Sample{coord, static_cast<int16_t>(delay + i), static_cast<int16_t>(ampls[i])});
  return samples;
}

std::vector<int> Ampls(const std::vector<Sample>& samples)
{
  std::vector<int> result;
  for (const auto& s : samples)
    result.push_back(s.ampl);
  return result;
}

std::vector<int> Delays(const std::vector<Sample>& samples)
{
  std::vector<int> result;
  for (const auto& s : samples)
    result.push_back(s.delay);
  return result;
}

std::vector<Sample> Apply(int mode, int threshold, const std::vector<Sample>& in)
{
  std::vector<Sample> out;
  if (!DataProcessing::Process(ProcessingParam{mode, threshold}, in, out))
    return in;
  return out;
}

TEST(DataProcessingTest, WorkedExamples)
{
  struct Case
  {
    std::vector<int> ampls;
    int mode;
    int threshold;
    std::vector<int> kept_delays;
  };
  // Amplitudes 10, 40, 15, 30, 80, 20 at delays 50..55.
  const std::vector<int> echo{10, 40, 15, 30, 80, 20};
  const std::vector<Case> cases{
      {echo, 1, 5, {50, 51, 52, 53, 54, 55}},
      {echo, 2, 5, {50, 51, 52, 53, 54}},
      {echo, 3, 5, {51, 54}},
      {echo, 4, 5, {54}},
      // Threshold 30: stretches {40} and {80}, each its own run.
      {echo, 1, 30, {51, 54}},
      {echo, 2, 30, {51, 54}},
      {echo, 3, 30, {51, 54}},
      {echo, 4, 30, {51, 54}},
      // Plateau: the first maximum is the peak; AbsMax keeps every tie.
      {{10, 20, 20, 20}, 2, 0, {50, 51}},
      {{10, 20, 20, 20}, 3, 0, {51}},
      {{10, 20, 20, 20}, 4, 0, {51, 52, 53}},
      // A sample equal to the threshold ends a stretch and is dropped.
      {{5, 9, 5, 7}, 1, 5, {51, 53}},
      {{5, 9, 5, 7}, 3, 5, {51, 53}},
      // Unknown modes and mode 0 leave everything.
      {{0, 3, -2}, 0, 5, {50, 51, 52}},
      {{0, 3, -2}, 7, 5, {50, 51, 52}},
      // Raster with threshold 0 passes even amplitudes of 0 or less.
      {{0, 3, -2}, 1, 0, {50, 51, 52}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Delays(Apply(c.mode, c.threshold, OneRun(c.ampls))), c.kept_delays)
        << "mode " << c.mode << " threshold " << c.threshold;
}

TEST(DataProcessingTest, RunsBreakOnDelayGapAndCoordinateChange)
{
  // Runs {50, 51}, {53}, {54}: AbsMax keeps the maximum of each run.
  const std::vector<Sample> in{{100, 50, 10}, {100, 51, 20}, {100, 53, 5}, {101, 54, 7}};
  EXPECT_EQ(Ampls(Apply(4, 0, in)), (std::vector<int>{20, 5, 7}));
  EXPECT_EQ(Ampls(Apply(3, 0, in)), (std::vector<int>{20, 5, 7}));
  // The step is measured against the run's first sample: 50, 51, 51 breaks at the third.
  const std::vector<Sample> repeated{{100, 50, 10}, {100, 51, 30}, {100, 51, 40}};
  EXPECT_EQ(Ampls(Apply(4, 0, repeated)), (std::vector<int>{30, 40}));
}

TEST(DataProcessingTest, MemberFormReturnsInputWhenUnchanged)
{
  const auto in = OneRun({10, 40, 15});
  DataProcessing raster0(ProcessingParam{1, 0});
  EXPECT_EQ(&raster0.Process(in), &in);
  for (int mode = 1; mode <= 4; ++mode) {
    DataProcessing processing(ProcessingParam{mode, 1});
    EXPECT_NE(&processing.Process(in), &in) << mode;
    const std::vector<Sample> empty;
    const auto& out = processing.Process(empty);
    EXPECT_NE(&out, &empty);
    EXPECT_TRUE(out.empty());
  }
}

TEST(DataProcessingTest, GroundEntries)
{
  const std::vector<Ground> in{{0, 10, 5, 0}, {0, 10, 6, -3}, {0, 10, 7, 12}, {0, 10, 8, 4}};
  struct Case
  {
    int mode, threshold;
    bool changed;
    std::vector<int> delays;
  };
  for (const auto& c : std::vector<Case>{{0, 5, false, {5, 6, 7, 8}},
                                         {1, 0, false, {5, 6, 7, 8}},
                                         {1, 4, true, {7}},
                                         {2, 0, true, {7, 8}},
                                         {3, 0, true, {7, 8}},
                                         {9, 0, true, {7, 8}}}) {
    std::vector<Ground> out{{1, 1, 1, 1}};
    const bool changed = DataProcessing::Process(ProcessingParam{c.mode, c.threshold}, in, out);
    EXPECT_EQ(changed, c.changed) << c.mode;
    const auto& result = changed ? out : in;
    std::vector<int> delays;
    for (const auto& g : result)
      delays.push_back(g.delay);
    EXPECT_EQ(delays, c.delays) << c.mode;
    if (!changed) {
      EXPECT_EQ(out.size(), 1u) << "output untouched";
    }
  }
}

// Random channel records: every mode's output is a subsequence of the input, keeps only samples
// above the threshold, keeps every such sample in Raster, and Max lies within Front.
TEST(DataProcessingTest, PropertiesOnRandomRecords)
{
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> ampl(-5, 120);
  std::uniform_int_distribution<int> step(0, 5);
  for (int round = 0; round < 300; ++round) {
    std::vector<Sample> in;
    int coord = 1000;
    int delay = 10;
    const int n = round % 40;
    for (int i = 0; i < n; ++i) {
      const int s = step(rng);
      if (s == 0)
        ++coord, delay = 10;
      else
        delay += (s == 1 ? 2 : 1);
      in.push_back(Sample{coord, static_cast<int16_t>(delay), static_cast<int16_t>(ampl(rng))});
    }
    const int threshold = round % 3 == 0 ? 0 : ampl(rng) / 2 + 3;

    auto is_subsequence = [&in](const std::vector<Sample>& out) {
      size_t j = 0;
      for (const auto& s : out) {
        while (j < in.size() &&
               !(in[j].coord == s.coord && in[j].delay == s.delay && in[j].ampl == s.ampl))
          ++j;
        if (j == in.size())
          return false;
        ++j;
      }
      return true;
    };
    std::vector<std::vector<Sample>> outs;
    for (int mode = 1; mode <= 4; ++mode) {
      auto out = Apply(mode, threshold, in);
      EXPECT_TRUE(is_subsequence(out)) << "mode " << mode << " round " << round;
      if (threshold > 0 || mode > 1) {
        for (const auto& s : out)
          EXPECT_GT(s.ampl, std::max(threshold, 0)) << "mode " << mode;
      }
      outs.push_back(std::move(out));
    }
    size_t above = 0;
    for (const auto& s : in)
      above += s.ampl > threshold;
    if (threshold > 0) {
      EXPECT_EQ(outs[0].size(), above);
    }
    // Every Max peak is the last sample of a Front echo, so Max is a subsequence of Front.
    size_t j = 0;
    for (const auto& peak : outs[2]) {
      while (j < outs[1].size() &&
             !(outs[1][j].delay == peak.delay && outs[1][j].coord == peak.coord))
        ++j;
      ASSERT_LT(j, outs[1].size()) << "Max sample missing from Front, round " << round;
    }
    EXPECT_LE(outs[2].size(), outs[1].size());
  }
}

TEST(DataProcessingTest, NegativeThresholdEndsAndIsStoredAsZero)
{
  // Amplitudes of 0 and below would make the trough fall on the echo's own start.
  const auto in = OneRun({0, -3, 0, 5, -1, 0, 0});
  for (int mode = 2; mode <= 3; ++mode) {
    const auto out = Apply(mode, -10, in);
    EXPECT_EQ(Ampls(out), Ampls(Apply(mode, 0, in))) << mode;
  }
  DataProcessing processing(ProcessingParam{2, -4});
  EXPECT_EQ(processing.param().threshold, 0);
  EXPECT_EQ(Ampls(processing.Process(in)), (std::vector<int>{5}));
  DataProcessing raster(ProcessingParam{1, -4});
  EXPECT_EQ(&raster.Process(in), &in);
}

}  // namespace
