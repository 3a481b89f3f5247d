#include "tile_fixture.h"

#include "data_draw/builder_data_texture_drawer.h"
#include "data_draw/echo_merger.h"

#include <cstring>
#include <random>

namespace data_draw::test {
namespace {

bool SameBytes(const QImage& a, const QImage& b)
{
  return a.size() == b.size() && a.format() == b.format() && a.sizeInBytes() == b.sizeInBytes() &&
         std::memcmp(a.constBits(), b.constBits(), static_cast<size_t>(a.sizeInBytes())) == 0;
}

// 12 km of echoes in blocks of 20 m, denser over the first 600 m, 100 m, 2 m and 100 mm (so that
// tiles of every scale hold many): random coordinates, delays a
// little beyond the band on both sides, amplitudes beyond 0..255, echoes repeated at one place,
// ground bars of many lengths; channel 2 is shifted by an odd number of millimetres.
class EchoMerge : public TileTest
{
protected:
  static constexpr int kLength = 12000000;

  void Fill()
  {
    block_len = 20000;
    range_start = 0;
    range_end = kLength;
    std::mt19937 random(20);
    const auto pick = [&random](int from, int to) {
      return from + static_cast<int>(random() % static_cast<uint32_t>(to - from + 1));
    };
    const auto sample = [&](int end) {
      const int num = pick(1, 2);
      const int coord = pick(0, end - 1);
      const int delay = pick(-10, 110);
      AddSample(num, coord, delay, pick(-20, 300));
      if (pick(0, 20) == 0)
        AddSample(num, coord, delay, pick(0, 255));
    };
    for (const auto& [count, end] : {std::pair{60000, 600000}, std::pair{40000, 100000},
                                     std::pair{20000, 2000}, std::pair{5000, 100}})
      for (int i = 0; i < count; ++i)
        sample(end);
    for (int i = 0; i < 150000; ++i)
      sample(kLength);
    for (int i = 0; i < 3000; ++i) {
      const int start = pick(0, kLength - 1);
      const int end = std::min(start + pick(0, 5000), (start / block_len + 1) * block_len - 1);
      UsChannel(start - start % block_len, pick(1, 2))
          .ground.push_back(
              {start, end, static_cast<int16_t>(pick(0, 100)), static_cast<int16_t>(pick(0, 255))});
    }
    // Samples sorted by coordinate inside a block, as the server sends them.
    for (auto& [start, block] : blocks)
      for (auto& channel : block.ultrasound.channels)
        std::stable_sort(channel.samples.begin(), channel.samples.end(),
                         [](const auto& a, const auto& b) { return a.coord < b.coord; });
    shifts[data::ChannelKey{0, 2}] = 37;
    Open();
  }
};

// Every way of drawing the echo layer gives the tile of the echoes drawn one by one, byte for
// byte: folded instances, and the raster built on the CPU (with what it leaves drawn as
// instances), at every scale, from sparse tiles to those where echoes pile up in each column.
TEST_P(EchoMerge, MergedEchoesGiveTheSameTileByteForByte)
{
  Fill();
  // A view's scale is millimetres across a 1920 px screen; its tiles are 192 px wide and cover a
  // tenth of the scale. The last cases are far coarser tiles, where echoes pile up the most.
  struct Case
  {
    int mm_start;
    int mm_length;
    int width;
    int pt_size;
    int delays_greater_below;
    bool fewer;  // the merge must draw less than half the echoes, the raster take nearly all
  };
  const Case cases[] = {
      {0, 100, 192, 5, 0, false},            // scale 1000
      {37, 100, 192, 12, 1, false},          // scale 1000
      {0, 2000, 192, 5, 0, false},           // scale 20000
      {1234, 2000, 192, 1, 1, false},        // scale 20000
      {0, 100000, 192, 5, 0, false},         // scale 1000000
      {250013, 100000, 192, 9, 1, false},    // scale 1000000
      {-2000000, 30000000, 30, 5, 0, true},  // 1 km per pixel
      {-3000000, 20000000, 20, 9, 1, true},  // 1 km per pixel
      {4321, 13000000, 13, 1, 0, true},      // 1 km per pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.mm_start << " length " << c.mm_length
                                      << " width " << c.width << " pt " << c.pt_size);
    params.ptsize_max = c.pt_size;
    params.delays_greater_below = c.delays_greater_below;
    const DrawRequest request = Request(c.mm_start, c.mm_length, QSize(c.width, 200));
    using Layer = EchoDrawing::Layer;
    builder->SetEchoDrawing({false, Layer::instances});
    const QImage plain = Render(request);
    const size_t plain_count = builder->drawer()->m_ultrasound.last_instances();
    builder->SetEchoDrawing({true, Layer::instances});
    const QImage merged = Render(request);
    const size_t merged_count = builder->drawer()->m_ultrasound.last_instances();
    builder->SetEchoDrawing({true, Layer::raster});
    const QImage rastered = Render(request);
    const size_t raster_rest = builder->drawer()->m_ultrasound.last_instances();
    const size_t raster_taken = builder->drawer()->m_ultrasound.last_rastered();
    builder->SetEchoDrawing({});
    const QImage automatic = Render(request);
    ASSERT_FALSE(plain.isNull());
    EXPECT_TRUE(SameBytes(plain, merged));
    EXPECT_TRUE(SameBytes(plain, rastered));
    EXPECT_TRUE(SameBytes(plain, automatic));
    EXPECT_LE(merged_count, plain_count);
    EXPECT_LE(raster_rest + raster_taken, plain_count);
    if (c.fewer) {
      EXPECT_LT(merged_count * 2, plain_count) << merged_count << " of " << plain_count;
      EXPECT_LT(raster_rest * 10, plain_count) << raster_rest << " of " << plain_count;
    }
    // The tile shows echoes: a blank tile would prove nothing.
    bool lit = false;
    for (int x = 0; x < plain.width() && !lit; ++x)
      for (int y = 0; y < 100 && !lit; ++y)
        lit = plain.pixelColor(x, y) != QColor(0, 0, 0);
    EXPECT_TRUE(lit);
  }
}

QUORVEX_GL_TEST_SUITE(EchoMerge);

// Echoes whose edges come near a pixel centre, or that reach past the tile, are kept apart even
// when they would share pixels; echoes clear of both fold into the first, with the largest
// amplitude.
TEST(EchoMerger, FoldsOnlyEchoesWhosePixelsAreCertain)
{
  EchoMerger::Geometry g;
  g.mm_start = 0;
  g.mm_length = 1000;  // 1 px per mm
  g.width = 1000;
  g.height = 200;
  g.pt_size = 2;  // half a pixel either side
  g.delay_top = 100;
  g.delay_bottom = 0;
  g.area_top = 0;
  g.area_bottom = 100;
  using Item = DrawUltrasound::DrawItem;
  struct Case
  {
    const char* name;
    std::vector<Item> items;
    std::vector<Item> expected;
  };
  // A sample at coordinate c covers c - 0.5 .. c + 0.5 px: its edges sit on pixel centres.
  // With pt_size 3 the edges are c -/+ 0.75: clear.
  const Case cases[] = {
      {"edges on pixel centres",
       {{500, 0, 50, 10}, {500, 0, 50, 20}},
       {{500, 0, 50, 10}, {500, 0, 50, 20}}},
  };
  EchoMerger merger;
  std::vector<Item> out;
  const auto same = [](const std::vector<Item>& a, const std::vector<Item>& b) {
    if (a.size() != b.size())
      return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].pos != b[i].pos || a[i].len != b[i].len || a[i].delay != b[i].delay ||
          a[i].ampl != b[i].ampl)
        return false;
    return true;
  };
  for (const Case& c : cases) {
    merger.merge(g, c.items, out);
    EXPECT_TRUE(same(out, c.expected)) << c.name;
  }
  g.pt_size = 3;
  const Case clear_cases[] = {
      {"same place", {{500, 0, 50, 10}, {500, 0, 50, 30}, {500, 0, 50, 20}}, {{500, 0, 50, 30}}},
      {"different delays",
       {{500, 0, 50, 10}, {500, 0, 51, 20}},
       {{500, 0, 50, 10}, {500, 0, 51, 20}}},
      {"same delay elsewhere",
       {{500, 0, 50, 10}, {502, 0, 50, 30}},
       {{500, 0, 50, 10}, {502, 0, 50, 30}}},
      {"past the left border", {{0, 0, 50, 10}, {0, 0, 50, 30}}, {{0, 0, 50, 10}, {0, 0, 50, 30}}},
      {"past the top",
       {{500, 0, 100, 10}, {500, 0, 100, 30}},
       {{500, 0, 100, 10}, {500, 0, 100, 30}}},
      {"bar turned over",
       {{500, 0, 50, 10}, {500, -3, 50, 30}},
       {{500, 0, 50, 10}, {500, -3, 50, 30}}},
      {"bar and sample on other pixels",
       {{500, 0, 50, 10}, {500, 3, 50, 30}},
       {{500, 0, 50, 10}, {500, 3, 50, 30}}},
  };
  for (const Case& c : clear_cases) {
    merger.merge(g, c.items, out);
    EXPECT_TRUE(same(out, c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace data_draw::test
