// The echo raster's arithmetic without OpenGL: which pixels an echo reaches, which echoes it
// leaves to be drawn as instances, and the sub-pixel margin. That the raster gives the tile's
// very bytes is the byte comparison of data_draw_echo_merge_gl_test.
#include <gtest/gtest.h>

#include "data_draw/echo_raster.h"

#include <set>
#include <utility>
#include <vector>

namespace data_draw::test {
namespace {

using Item = EchoRaster::Item;

// 1000 mm over `width` pixels; 200 rows, the band on the top 100 rows with delay 100 at its top
// and 0 at its bottom edge: delay d is centred on window row 100 + d (counted from the bottom).
EchoRaster::Geometry Band(int width, double pt_size)
{
  EchoRaster::Geometry g;
  g.mm_start = 0;
  g.mm_length = 1000;
  g.width = width;
  g.height = 200;
  g.pt_size = pt_size;
  g.delay_top = 100;
  g.delay_bottom = 0;
  g.area_top = 0;
  g.area_bottom = 100;
  g.margin = EchoMerger::MarginForSubpixelBits(8);
  return g;
}

int16_t Pixel(const EchoRaster& raster, int column, int row, int component)
{
  return raster.pixels()[(static_cast<size_t>(row) * raster.width() + column) * 2 + component];
}

// The pixels (column, row from the bottom) the raster reached in one component.
std::set<std::pair<int, int>> Reached(const EchoRaster& raster, int component)
{
  std::set<std::pair<int, int>> reached;
  for (int row = 0; row < raster.height(); ++row)
    for (int column = 0; column < raster.width(); ++column)
      if (Pixel(raster, column, row, component) != EchoRaster::kNone)
        reached.emplace(column, row);
  return reached;
}

// At 1 px per mm with a point size of 3 an echo reaches 0.75 px either side of its column's
// left edge and of its delay's row: two columns by two rows, all of them clear of the margin.
// Overlapping echoes keep the largest amplitude per pixel and component; the two trends land in
// their own components.
TEST(EchoRaster, EchoesReachThePixelsTheShaderCoversWithTheirLargestAmplitude)
{
  EchoRaster raster;
  raster.begin(1000, 200);
  std::vector<Item> rest;
  raster.add(Band(1000, 3), 1, {{500, 0, 50, 70}, {501, 0, 50, 20}, {501, 0, 50, 90}}, rest);
  EXPECT_TRUE(rest.empty());
  raster.add(Band(1000, 3), 0, {{500, 0, 50, 30}, {10, 20, 0, 5}}, rest);
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(raster.taken(), 5u);

  const std::set<std::pair<int, int>> forward = {{499, 149}, {500, 149}, {501, 149},
                                                 {499, 150}, {500, 150}, {501, 150}};
  EXPECT_EQ(Reached(raster, 1), forward);
  EXPECT_EQ(Pixel(raster, 499, 149, 1), 70);
  EXPECT_EQ(Pixel(raster, 500, 150, 1), 90);
  EXPECT_EQ(Pixel(raster, 501, 149, 1), 90);
  // A bar from 10 to 30 mm at delay 0: columns 9 to 30, on the band's bottom rows 99 and 100.
  std::set<std::pair<int, int>> backward = {{499, 149}, {500, 149}, {499, 150}, {500, 150}};
  for (int column = 9; column <= 30; ++column)
    for (int row : {99, 100})
      backward.emplace(column, row);
  EXPECT_EQ(Reached(raster, 0), backward);
  EXPECT_EQ(Pixel(raster, 500, 150, 0), 30);
  EXPECT_EQ(Pixel(raster, 20, 99, 0), 5);

  // A new tile starts empty.
  raster.begin(1000, 200);
  EXPECT_TRUE(Reached(raster, 0).empty());
  EXPECT_TRUE(Reached(raster, 1).empty());
  EXPECT_EQ(raster.taken(), 0u);
}

// Echoes whose pixels the GPU's rounding could decide either way are left to be drawn: an edge
// on a pixel centre, a bar turned over, a coordinate past single precision. Echoes wholly beyond
// the tile are dropped, and edges beyond it are cut off by the tile as the GPU cuts them.
TEST(EchoRaster, LeavesEchoesWhosePixelsAreInDoubt)
{
  struct Case
  {
    const char* name;
    double pt_size;
    Item item;
    bool left;    // handed back to be drawn as an instance
    int reached;  // pixels it reaches otherwise
  };
  const Case cases[] = {
      {"clear", 3, {500, 0, 50, 10}, false, 4},
      {"edges on pixel centres", 2, {500, 0, 50, 10}, true, 0},
      {"bar turned over", 3, {500, -3, 50, 10}, true, 0},
      {"far coordinate", 3, {1 << 25, 0, 50, 10}, true, 0},
      {"beyond the right side", 3, {1002, 0, 50, 10}, false, 0},
      {"across the left side", 3, {0, 0, 50, 10}, false, 2},
      {"delay past the band's top, at the tile's top", 3, {500, 0, 150, 10}, false, 2},
  };
  for (const Case& c : cases) {
    EchoRaster raster;
    raster.begin(1000, 200);
    std::vector<Item> rest;
    raster.add(Band(1000, c.pt_size), 1, {c.item}, rest);
    EXPECT_EQ(rest.size(), c.left ? 1u : 0u) << c.name;
    EXPECT_EQ(Reached(raster, 1).size(), static_cast<size_t>(c.reached)) << c.name;
  }
}

// At 1.5 px per mm with a point size of 2, columns are clear of the pixel centres but every
// delay's rows sit on them: such echoes are left to be drawn, one per delay and column range,
// with the group's largest amplitude.
TEST(EchoRaster, EchoesWithRowsInDoubtAreFoldedByDelayAndColumns)
{
  EchoRaster raster;
  raster.begin(1500, 200);
  std::vector<Item> rest;
  raster.add(
      Band(1500, 2), 0,
      {{500, 0, 50, 10}, {500, 0, 50, 40}, {501, 0, 50, 20}, {500, 0, 51, 5}, {500, 0, 50, 30}},
      rest);
  EXPECT_EQ(raster.taken(), 0u);
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[0].pos, 500);
  EXPECT_EQ(rest[0].ampl, 40);
  EXPECT_EQ(rest[1].pos, 501);
  EXPECT_EQ(rest[2].delay, 51);
  // A channel with an empty delay range draws everything as instances.
  EchoRaster::Geometry flat = Band(1500, 2);
  flat.delay_bottom = flat.delay_top;
  raster.add(flat, 0, {{500, 0, 50, 10}, {500, 0, 50, 40}}, rest);
  EXPECT_EQ(rest.size(), 2u);
}

TEST(EchoRaster, MarginFollowsTheSubpixelGrid)
{
  const std::pair<int, double> cases[] = {{0, 0.5},        {2, 0.5},      {3, 0.25},
                                          {4, 0.125},      {6, 1.0 / 32}, {8, 1.0 / 128},
                                          {12, 1.0 / 128}, {-1, 0.5}};
  for (const auto& [bits, margin] : cases)
    EXPECT_DOUBLE_EQ(EchoMerger::MarginForSubpixelBits(bits), margin) << bits;
}

}  // namespace
}  // namespace data_draw::test
