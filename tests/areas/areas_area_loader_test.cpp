/*
 * Checks the layout that the loader builds from a set of channels when no stored arrangement is
 * expected to matter. Ch makes the input channels, the loader fills a Calc, and Layout flattens
 * its bands into plain key lists that compare in one step. The second test then gives the Calc a
 * height and checks how it is shared out.
 */
#include "areas/area_loader.h"

#include "areas/calc.h"
#include "channels/channels.h"
#include "support/channel_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace areas {
namespace {

using Key = data::ChannelKey;

// A channel of band `area`: the key, type and band are what the default layout reads.
data::Channel Ch(int rail, int num, int area, int type = data::Channel::AMPL_DELAY)
{
  return test_support::ChannelBuilder(rail, num).type(type).delays(0, 100).area(area);
}

// Each band as the list of its keys; the line as an empty list marked by -1.
std::vector<std::vector<Key>> Layout(const Calc& calc)
{
  std::vector<std::vector<Key>> out;
  for (const auto& band : calc.bands) {
    if (band.is_coord_line) {
      out.push_back({Key{-1, -1}});
      continue;
    }
    // A non-fatal check, so a wrong weight is reported and the band still reaches the comparison.
    EXPECT_EQ(band.weight, 1.0);
    out.emplace_back(band.keys.begin(), band.keys.end());
  }
  return out;
}

TEST(AreaLoader, DefaultLayoutsFromChannelSets)
{
  const Key line{-1, -1};
  struct Case
  {
    const char* name;
    std::vector<data::Channel> channels;
    std::vector<std::vector<Key>> bands;
  };
  // Bands run by rail, then by ascending area number: areas 7 and 2 on rail 0 give key 2 before
  // key 1. The line follows the lowest rail present, even when no other rail comes after it.
  const std::vector<Case> cases = {
      {"two rails",
       {Ch(0, 1, 0), Ch(0, 2, 1), Ch(1, 1, 0), Ch(1, 2, 1), Ch(1, 3, 2)},
       {{Key{0, 1}}, {Key{0, 2}}, {line}, {Key{1, 1}}, {Key{1, 2}}, {Key{1, 3}}}},
      {"gaps in area numbers", {Ch(0, 1, 7), Ch(0, 2, 2)}, {{Key{0, 2}}, {Key{0, 1}}, {line}}},
      {"shared band, magnetic alike, negative left out",
       {Ch(0, 1, 0), Ch(0, 2, 0), Ch(0, 30, 1, data::Channel::MULTIMAGNETIC), Ch(0, 5, -1),
        Ch(2, 1, 0)},
       {{Key{0, 1}, Key{0, 2}}, {Key{0, 30}}, {line}, {Key{2, 1}}}},
      {"three rails",
       {Ch(3, 1, 0), Ch(1, 1, 0), Ch(2, 1, 0)},
       {{Key{1, 1}}, {line}, {Key{2, 1}}, {Key{3, 1}}}},
      {"no band at all", {Ch(0, 1, -1), Ch(1, 1, -1)}, {}},
  };
  for (const auto& c : cases) {
    const data::Channels channels(c.channels);
    Calc calc;
    AreaLoader::load("any scheme", channels, calc);
    EXPECT_EQ(Layout(calc), c.bands) << c.name;
    if (c.bands.empty()) {
      EXPECT_EQ(calc.GetAreaCount(), 0u);
      EXPECT_FALSE(calc.GetCentralLine());
    } else {
      EXPECT_EQ(calc.central_line_height, 20) << c.name;
      EXPECT_TRUE(calc.show_central_line) << c.name;
    }
  }
}

TEST(AreaLoader, LaidOutOnlyOnceGivenAnExtent)
{
  const data::Channels channels(std::vector<data::Channel>{Ch(0, 1, 0), Ch(1, 1, 0)});
  Calc calc;
  AreaLoader::load("", channels, calc);
  for (const auto& band : calc.bands)
    EXPECT_EQ(band.bottom, 0);
  // The line takes its fixed 20 of the 220; the remaining 200 splits between two bands of weight
  // 1.0, 100 each.
  calc.SetHeight(0, 220);
  EXPECT_EQ(calc.GetHeights(), (std::vector<int>{100, 20, 100}));
  EXPECT_EQ(calc.GetDelays()[0], Calc::Bar(0, 100));
}

}  // namespace
}  // namespace areas
