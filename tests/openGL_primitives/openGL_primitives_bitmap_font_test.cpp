#include "openGL_primitives/bitmap_font.h"

#include <gtest/gtest.h>

#include <array>

namespace openGL_primitives {
namespace {

struct GlyphRows
{
  char c;
  std::array<uint32_t, 4> words;
};

TEST(BitmapFont, KnownGlyphsHaveTheirRows)
{
  const GlyphRows cases[] = {
      {' ', {0, 0, 0, 0}},
      {'A', {0x00000018, 0x24424242, 0x7E424242, 0x00000000}},
      {'0', {0x0000003C, 0x42464A52, 0x6242423C, 0x00000000}},
      {'?', {0x00003C42, 0x02040810, 0x00001010, 0x00000000}},
  };
  for (const auto& glyph : cases) {
    const int index = GlyphIndex(static_cast<unsigned char>(glyph.c));
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(FontData()[index * 4 + k], glyph.words[k]) << glyph.c << " word " << k;
  }
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(FontData()[95 * 4 + k], 0u) << "0x7F word " << k;
}

TEST(BitmapFont, EveryPrintableCharacterButSpaceHasPixels)
{
  for (int c = 33; c <= 126; ++c) {
    bool any = false;
    for (int k = 0; k < 4; ++k)
      any = any || FontData()[(c - 32) * 4 + k] != 0;
    EXPECT_TRUE(any) << static_cast<char>(c);
  }
}

TEST(BitmapFont, GlyphIndexMapsUnprintableBytesToQuestionMark)
{
  const std::pair<int, int> cases[] = {{' ', 0}, {'A', 33}, {'~', 94}, {'\t', 31},
                                       {0, 31},  {127, 31}, {128, 31}, {0xD0, 31}};
  for (const auto& [byte, glyph] : cases)
    EXPECT_EQ(GlyphIndex(static_cast<unsigned char>(byte)), glyph) << byte;
}

TEST(BitmapFont, GlyphPixelReadsBit7AsLeftmost)
{
  // Row 3 of "A" is 0x18: columns 3 and 4.
  const int a = GlyphIndex('A');
  for (int column = 0; column < 8; ++column)
    EXPECT_EQ(GlyphPixel(a, column, 3), column == 3 || column == 4) << column;
  // Row 8 of "A" is 0x7E: columns 1 to 6.
  for (int column = 0; column < 8; ++column)
    EXPECT_EQ(GlyphPixel(a, column, 8), column >= 1 && column <= 6) << column;
  EXPECT_FALSE(GlyphPixel(a, 8, 3));
  EXPECT_FALSE(GlyphPixel(a, 3, 16));
}

}  // namespace
}  // namespace openGL_primitives
