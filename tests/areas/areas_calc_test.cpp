/*
 * Checks how a pixel extent is divided among stacked bands and a fixed-height line between them,
 * and how rows, delays and channel keys map to those bands. The fixture loads a band description
 * with its channels but gives no extent, so a test calls SetHeight before it reads rows. Later
 * changes, such as a channel filter, new sizes or a moved band, act on that stored extent, and the
 * tests read the result from calc.bands and the getters. The last tests copy the layout into a
 * Draw and pin both its lookups and the exact bytes it feeds to a hash.
 */
#include "areas/calc.h"

#include "areas/area_draw.h"
#include "areas/desc.h"
#include "channels/channels.h"
#include "support/channel_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace areas {
namespace {

using Key = data::ChannelKey;
using test_support::ChannelBuilder;

// Four ultrasound bands, two above and two below the line: keys {0,1}, {0,2}, {1,1}, {1,2}.
class CalcTest : public ::testing::Test
{
protected:
  CalcTest()
      : channels(std::vector<data::Channel>{
            ChannelBuilder(0, 1).ultrasound(10, 60),
            ChannelBuilder(0, 2).ultrasound(20, 180).alpha(42),
            ChannelBuilder(1, 1).ultrasound(0, 100),
            ChannelBuilder(1, 2).ultrasound(0, 100),
        })
  {
    Desc desc;
    desc.Push({Key{0, 1}}, 1);
    desc.Push({Key{0, 2}}, 1);
    // The line takes an index like any band, so the two bands below it are 3 and 4.
    desc.PushCoordLine();
    desc.Push({Key{1, 1}}, 1);
    desc.Push({Key{1, 2}}, 1);
    calc.SetDesc(desc, channels);
    calc.SetCentralLineHeight(20);
    calc.ShowCentralLine(true);
  }

  std::vector<Calc::Bar> Ranges() const
  {
    std::vector<Calc::Bar> out;
    for (const auto& band : calc.bands)
      out.emplace_back(band.top, band.bottom);
    return out;
  }

  data::Channels channels;
  Calc calc;
};

TEST_F(CalcTest, DocumentedExampleLayout)
{
  // The line takes 20 of the 600 rows, and four equal weights share the other 580, 145 each.
  // Asking again for the same extent returns false because nothing changes.
  EXPECT_TRUE(calc.SetHeight(0, 600));
  EXPECT_FALSE(calc.SetHeight(0, 600));
  const std::vector<Calc::Bar> expected = {
      {0, 145}, {145, 290}, {290, 310}, {310, 455}, {455, 600}};
  EXPECT_EQ(Ranges(), expected);
  // Neighbouring bands share a border and it is listed once, so five bands give six lines.
  EXPECT_EQ(calc.GetLines(), (std::vector<int>{0, 145, 290, 310, 455, 600}));
  EXPECT_EQ(calc.GetHeights(), (std::vector<int>{145, 145, 20, 145, 145}));
  ASSERT_TRUE(calc.GetCentralLine());
  EXPECT_EQ(*calc.GetCentralLine(), Calc::Bar(290, 310));
}

TEST_F(CalcTest, LineHeightNeedsTwiceItsHeight)
{
  // At 40 rows, exactly twice the line height, the line still gets nothing and the bands take 10
  // rows each. One row more and it gets its full 20.
  calc.SetHeight(0, 40);
  EXPECT_EQ(*calc.GetCentralLine(), Calc::Bar(20, 20));
  EXPECT_EQ(calc.GetHeights(), (std::vector<int>{10, 10, 0, 10, 10}));
  calc.SetHeight(0, 41);
  EXPECT_EQ(calc.GetCentralLine()->height(), 20);
  calc.ShowCentralLine(false);
  EXPECT_EQ(calc.GetCentralLine()->height(), 0);
  // Rounding from the running sum: the last band ends exactly at the bottom.
  calc.SetHeight(7, 110);
  // The 103 rows make 25.75 per band. Heights rounded one by one to 26 would add up to 104 and
  // overshoot the extent.
  EXPECT_EQ(calc.bands.back().bottom, 110);
  EXPECT_EQ(calc.bands.front().top, 7);
}

TEST_F(CalcTest, NoExtentOrNoWeightLeavesEverythingEmpty)
{
  // An empty extent and a reversed one, 10 to 5, both collapse the bands to [0, 0] instead of
  // giving negative heights.
  for (auto extent : {std::pair{0, 0}, std::pair{10, 5}}) {
    calc.SetHeight(extent.first, extent.second);
    for (const auto& r : Ranges())
      EXPECT_EQ(r, Calc::Bar(0, 0));
  }
  Calc empty;
  empty.SetHeight(0, 100);
  EXPECT_FALSE(empty.GetAreaNum(50, nullptr, false));
  EXPECT_TRUE(empty.GetLines().empty());
  EXPECT_TRUE(empty.GetHeights().empty());
  EXPECT_TRUE(empty.GetDelays().empty());
  EXPECT_FALSE(empty.GetCentralLine());
}

TEST_F(CalcTest, FilterHidesBandsButTheyStillCount)
{
  calc.SetHeight(0, 600);
  const data::ChannelKeys filter{Key{0, 2}, Key{1, 1}, Key{1, 2}};
  // Only key {0, 1} is left out, so band 0 is hidden, while the line stays although it has no
  // keys: four heights from five bands. Counts, delays and indices still run over all five.
  calc.SetVisibleChannels(&filter);
  EXPECT_EQ(calc.bands[0].top, 0);
  EXPECT_EQ(calc.bands[0].bottom, 0);
  EXPECT_EQ(calc.GetHeights().size(), 4u);
  EXPECT_EQ(calc.GetLines().front(), 0);
  EXPECT_EQ(calc.GetAreaCount(), 5u);
  EXPECT_EQ(calc.GetDelays().size(), 5u);
  EXPECT_TRUE(calc.IsAbove(0));
  EXPECT_FALSE(calc.GetBar(0, nullptr));
  EXPECT_TRUE(calc.GetKeys(0).empty());
  EXPECT_EQ(calc.GetVisibleKeys(), filter);
  // A hidden first band with range [0, 0] must not take row 0 from the band shown there.
  EXPECT_EQ(calc.GetAreaNum(0, nullptr, false), std::optional<std::size_t>(1));
  // A null filter shows all bands again, yet GetVisibleKeys is then empty: an empty result here
  // means no filter, not that nothing is shown.
  calc.SetVisibleChannels(nullptr);
  EXPECT_EQ(calc.GetHeights().size(), 5u);
  EXPECT_TRUE(calc.GetVisibleKeys().empty());
}

TEST_F(CalcTest, BandWithoutKeysIsShownOnlyWithoutFilter)
{
  // An index past the end puts the new band last, which is why bands.back() is the one checked.
  calc.InsertNew(99);
  EXPECT_EQ(calc.bands.back().top, 0) << "InsertNew does not lay out";
  calc.SetHeight(0, 620);
  EXPECT_GT(calc.bands.back().bottom - calc.bands.back().top, 0);
  const data::ChannelKeys filter{Key{0, 1}};
  calc.SetVisibleChannels(&filter);
  EXPECT_EQ(calc.bands.back().bottom - calc.bands.back().top, 0);
}

TEST_F(CalcTest, RowToBandAndDelay)
{
  calc.SetHeight(0, 600);
  struct Case
  {
    int y;
    // Picks the edge with the larger delay: row 0 of band 0 reads 60 when this is false and 10
    // when it is true.
    bool greater_below;
    std::optional<std::size_t> band;
    // The expected values cut the offset to a whole number. Row 146 is one row into band 1
    // (20..180): 1 * 160 / 145 gives 1, so 180 - 1 = 179. Row 311 gives 100 / 145 = 0, so the
    // delay stays 100.
    int delay;
  };
  // Band 0: rows 0..145, delays 10..60. Band 3: rows 310..455, delays 0..100.
  const Case cases[] = {
      {0, false, 0, 60},
      {0, true, 0, 10},
      {145, false, 0, 10},  // border: upper band
      {146, false, 1, 179},
      {300, true, 2, 0},
      {310, false, 2, 0},  // line: no delay
      {311, false, 3, 100 - 100 / 145},
      {455, true, 3, 100},
      {600, false, 4, 0},
      {601, false, std::nullopt, 0},
      {-1, false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // No case expects -99, so the zeros for the line and for rows outside the extent prove that
    // GetAreaNum writes the delay even when it finds no band.
    int delay = -99;
    EXPECT_EQ(calc.GetAreaNum(c.y, &delay, c.greater_below), c.band) << c.y;
    EXPECT_EQ(delay, c.delay) << c.y;
  }
}

TEST_F(CalcTest, DelayToRowClampsToTheBand)
{
  calc.SetHeight(0, 600);
  // Delay 35 is halfway through 10..60, 72.5 of 145 rows, and gives 72 in both directions. Delays
  // outside the range are clamped first: -5 counts as 10, which sits at row 145 when larger delays
  // are on top. Band 9 does not exist, so it has no row.
  const std::tuple<std::size_t, int, bool, std::optional<int>> cases[] = {
      {0, 10, true, 0},    {0, 60, true, 145}, {0, 35, true, 72},   {0, 35, false, 72},
      {0, 999, true, 145}, {0, 999, false, 0}, {0, -5, false, 145}, {9, 10, true, std::nullopt},
  };
  for (const auto& [band, delay, below, row] : cases)
    EXPECT_EQ(calc.GetDelayPosition(band, delay, below), row) << band << " " << delay;
}

TEST_F(CalcTest, DelaysAndMarksFromTheFirstUltrasoundChannel)
{
  // Keys in order: magnetic; |alpha| 42 delays 20..180; alpha 0 delays 10..60.
  auto make = [](int alpha_second, int alpha_third) {
    return data::Channels(std::vector<data::Channel>{
        ChannelBuilder(0, 1).type(data::Channel::MULTIMAGNETIC).alpha(42).delays(0, 0),
        ChannelBuilder(0, 2).ultrasound(20, 180).alpha(alpha_second),
        ChannelBuilder(0, 3).ultrasound(10, 60).alpha(alpha_third),
    });
  };
  Desc desc;
  desc.Push({Key{0, 1}, Key{0, 2}, Key{0, 3}}, 1);
  // This band holds only the magnetic key, so it gets neither a delay range nor a mark, even
  // though that channel's alpha is 42.
  desc.Push({Key{0, 1}}, 1);
  Calc a;
  a.SetDesc(desc, make(-42, 0));
  // The range spans both ultrasound channels, from 10 to 180; the magnetic channel's 0 does not
  // pull it down.
  EXPECT_EQ(a.GetDelays()[0], Calc::Bar(10, 180));
  EXPECT_EQ(a.GetNoteDelays()[0], std::set<int>{140});
  EXPECT_EQ(a.GetDelays()[1], Calc::Bar(0, 0));
  EXPECT_TRUE(a.GetNoteDelays()[1].empty());
  Calc b;
  // The first ultrasound channel now has alpha 0, so the 42 on the one after it gives no mark.
  b.SetDesc(desc, make(0, 42));
  EXPECT_EQ(b.GetDelays()[0], Calc::Bar(10, 180));
  EXPECT_TRUE(b.GetNoteDelays()[0].empty());
  // An alpha counts when its absolute value is within 4 of 42, ends included: 38 and 46 give a
  // mark, 37 and 47 do not.
  for (int alpha : {37, 47}) {
    Calc c;
    c.SetDesc(desc, make(alpha, 0));
    EXPECT_TRUE(c.GetNoteDelays()[0].empty()) << alpha;
  }
  for (int alpha : {38, 46, -38}) {
    Calc c;
    c.SetDesc(desc, make(alpha, 0));
    EXPECT_EQ(c.GetNoteDelays()[0], std::set<int>{140}) << alpha;
  }
}

TEST_F(CalcTest, SetSizesScalesWeightsOfShownBands)
{
  calc.SetHeight(0, 600);
  // The list needs one size per shown band, the line included, so five here. Four, six or no
  // entries are refused, and so is a list that adds up to zero.
  EXPECT_FALSE(calc.SetSizes({100, 20, 300, 1}));
  EXPECT_FALSE(calc.SetSizes({100, 20, 300, 1, 1, 1}));
  EXPECT_FALSE(calc.SetSizes({}));
  EXPECT_FALSE(calc.SetSizes({0, 0, 0, 0, 0}));
  EXPECT_EQ(calc.bands[0].weight, 1.0) << "a refused size list changes nothing";
  const data::ChannelKeys filter{Key{0, 1}, Key{1, 1}};
  calc.SetVisibleChannels(&filter);
  // Shown: band 0, line, band 3. Sum of weights 2 (line weight 0) over 420 px.
  ASSERT_TRUE(calc.SetSizes({100, 20, 300}));
  // Each weight becomes the old sum times the band's share of the sizes: 2 * 100 / 420 = 0.476 for
  // band 0 and 2 * 300 / 420 = 1.429 for band 3. Hidden band 1 keeps its weight.
  EXPECT_NEAR(calc.bands[0].weight * 3, calc.bands[3].weight, 1e-12);
  EXPECT_EQ(calc.bands[1].weight, 1.0);
  EXPECT_NEAR(calc.bands[0].weight + calc.bands[3].weight + calc.bands[2].weight,
              2.0 * 400 / 420 + 2.0 * 20 / 420, 1e-12);
  // The line keeps its 20 rows whatever its weight, so the other 580 split 1 to 3, into 145 and
  // 435.
  const auto heights = calc.GetHeights();
  EXPECT_EQ(heights[0] * 3, heights[2]);
}

TEST_F(CalcTest, MoveAreaTable)
{
  // Bands W X Y Z (no line) by their first key's number.
  Desc desc;
  for (int n : {1, 2, 3, 4})
    desc.Push({Key{5, n}}, 1);
  struct Case
  {
    // Both indices refer to the order before the move, so 0 to before 3 gives 2 3 1 4. A target
    // equal to the band count is accepted only with after false, where it means the end.
    std::size_t from, to;
    bool after;
    bool ok;
    std::vector<int> order;
  };
  const Case cases[] = {
      {0, 3, true, true, {2, 3, 4, 1}},  {0, 3, false, true, {2, 3, 1, 4}},
      {3, 0, false, true, {4, 1, 2, 3}}, {3, 0, true, true, {1, 4, 2, 3}},
      {2, 2, true, true, {1, 2, 3, 4}},  {0, 4, false, true, {2, 3, 4, 1}},
      {0, 4, true, false, {1, 2, 3, 4}}, {4, 0, false, false, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Calc layout;
    // These keys match no channel in the fixture; ordering and layout need only the description.
    layout.SetDesc(desc, channels);
    layout.SetHeight(0, 400);
    EXPECT_EQ(layout.MoveArea(c.from, c.to, c.after), c.ok) << c.from << "->" << c.to;
    std::vector<int> order;
    for (const auto& band : layout.bands)
      order.push_back(band.keys.begin()->num);
    EXPECT_EQ(order, c.order) << c.from << "->" << c.to << (c.after ? " after" : " before");
    EXPECT_EQ(layout.bands.back().bottom, 400);
  }
}

TEST_F(CalcTest, MoveChannelAndHideAnother)
{
  calc.SetHeight(0, 600);
  EXPECT_FALSE(calc.MoveChannel(Key{0, 1}, 0, 2)) << "into the line";
  EXPECT_FALSE(calc.MoveChannel(Key{0, 1}, 0, 9));
  EXPECT_TRUE(calc.MoveChannel(Key{0, 1}, 0, 1));
  EXPECT_TRUE(calc.bands[0].keys.empty());
  EXPECT_TRUE(calc.bands[1].keys.contains(Key{0, 1}));
  EXPECT_EQ(calc.GetArea(Key{0, 1}), std::optional<std::size_t>(1));
  EXPECT_FALSE(calc.GetArea(Key{7, 7}));
  const data::ChannelKeys filter{Key{0, 1}};
  calc.SetVisibleChannels(&filter);
  EXPECT_EQ(calc.bands[0].bottom, 0) << "an emptied band is hidden under a filter";

  // HideAnother removes bands, unlike a filter, which keeps the count at five, so it runs on a
  // copy. Band 3 becomes index 0.
  Calc lens = calc;
  lens.HideAnother(3);
  ASSERT_EQ(lens.GetAreaCount(), 1u);
  EXPECT_FALSE(lens.show_central_line);
  EXPECT_TRUE(lens.bands[0].keys.contains(Key{1, 1}));
  // An index without a band removes what is left instead of being ignored.
  lens.HideAnother(7);
  EXPECT_EQ(lens.GetAreaCount(), 0u);
}

TEST_F(CalcTest, SetDelaysAndMarkRows)
{
  calc.SetHeight(0, 600);
  calc.SetDelays({{0, 100}, {0, 50}}, {{50}, {}});
  EXPECT_EQ(calc.GetDelays()[0], Calc::Bar(0, 100));
  EXPECT_EQ(calc.GetDelays()[2], Calc::Bar(0, 0)) << "entries past the list stay";
  // Band 0: 0..145, mark 50 of 0..100 at row 72.
  EXPECT_EQ(calc.GetLinesNotes(true), (std::vector<int>{72}));
  const data::ChannelKeys filter{Key{1, 1}};
  calc.SetVisibleChannels(&filter);
  EXPECT_EQ(calc.GetLinesNotes(true), (std::vector<int>{0}))
      << "a hidden band's mark sits at row 0";
}

TEST_F(CalcTest, SnapshotForDrawing)
{
  calc.SetHeight(0, 600);
  const data::ChannelKeys filter{Key{0, 2}, Key{1, 1}, Key{1, 2}};
  calc.SetVisibleChannels(&filter);
  Draw draw;
  calc.GetDraw(false, draw);
  EXPECT_EQ(draw.GetHeight(), 600);
  EXPECT_EQ(draw.GetLines(true), calc.GetLines());
  EXPECT_EQ(draw.GetLines(false), calc.GetLinesNotes(false));
  // The hidden band gives no position but its delays.
  EXPECT_FALSE(draw.GetPosition(Key{0, 1}));
  ASSERT_TRUE(draw.GetDelays(Key{0, 1}, 5));
  // The second argument shifts both ends rather than widening the range: 60 + 5 at the top and 10
  // + 5 at the bottom. With larger delays below, the pair is swapped.
  EXPECT_EQ(*draw.GetDelays(Key{0, 1}, 5), std::make_pair(65.f, 15.f));
  ASSERT_TRUE(draw.GetPosition(Key{1, 1}));
  EXPECT_EQ(*draw.GetPosition(Key{1, 1}),
            std::make_pair(float(calc.bands[3].top), float(calc.bands[3].bottom)));
  Draw below;
  calc.GetDraw(true, below);
  EXPECT_EQ(*below.GetDelays(Key{0, 1}, 5), std::make_pair(15.f, 65.f));

  // A band with an empty delay range gives no delays.
  calc.SetDelays({{30, 30}}, {{}});
  Draw flat;
  calc.GetDraw(true, flat);
  EXPECT_FALSE(flat.GetDelays(Key{0, 1}, 0));
  Draw empty;
  EXPECT_FALSE(empty.GetPosition(Key{0, 1}));
}

// Joins the chunks in the order they arrive, so tests compare the byte stream and not how it is
// cut into calls.
std::vector<uint8_t> Bytes(const Draw& draw)
{
  std::vector<uint8_t> out;
  draw.update_hash([&out](const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  });
  return out;
}

TEST_F(CalcTest, SnapshotBytes)
{
  Draw draw;
  draw.delays_greater_below = true;
  draw.lines = {1, 300};
  draw.note_lines = {-2};
  draw.positions = {{Key{3, 4}, 5, 6}};
  draw.delays = {{Key{7, 8}, 9, 258}};
  // Twelve integers of four bytes, low byte first, with no counts between the lists: 300 is 44, 1,
  // 0, 0 and -2 is FE FF FF FF.
  const std::vector<uint8_t> expected = {
      1, 0, 0, 0, 1, 0, 0, 0, 44, 1, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 4, 0, 0, 0,
      5, 0, 0, 0, 6, 0, 0, 0, 7,  0, 0, 0, 8,    0,    0,    0,    9, 0, 0, 0, 2, 1, 0, 0};
  EXPECT_EQ(Bytes(draw), expected);
  EXPECT_THROW(draw.update_hash({}), std::bad_function_call);

  // Hiding one channel of a band that stays shown changes neither positions nor bytes.
  calc.SetHeight(0, 600);
  Draw all;
  calc.GetDraw(false, all);
  // Key {9, 9} belongs to no band and the other four cover all the bands, so the same bands stay
  // shown.
  const data::ChannelKeys filter{Key{0, 1}, Key{0, 2}, Key{1, 1}, Key{1, 2}, Key{9, 9}};
  calc.SetVisibleChannels(&filter);
  Draw filtered;
  calc.GetDraw(false, filtered);
  EXPECT_EQ(Bytes(all), Bytes(filtered));
}

}  // namespace
}  // namespace areas
