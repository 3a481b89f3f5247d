#include "openGL_primitives/bitmap_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace openGL_primitives {
namespace {

using Words = std::array<uint32_t, 4>;

// The font as its source file writes it: one line of four words per code, the code named in the
// line's comment ("0x00000018, 0x24424242, 0x7E424242, 0x00000000,  // 0x41 A").
std::map<int, Words> SourceRows()
{
  const char* root = std::getenv("QUORVEX_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root ? root : ".") / "openGL_primitives" /
                   "bitmap_font.cpp");
  std::map<int, Words> rows;
  std::string line;
  while (std::getline(in, line)) {
    unsigned w[4];
    unsigned code;
    if (std::sscanf(line.c_str(), " 0x%x, 0x%x, 0x%x, 0x%x, // 0x%x", &w[0], &w[1], &w[2], &w[3],
                    &code) != 5)
      continue;
    EXPECT_TRUE(rows.emplace(static_cast<int>(code), Words{w[0], w[1], w[2], w[3]}).second) << line;
  }
  return rows;
}

// A row moved, dropped or doubled in the table shifts every glyph after it: each code must find
// the row its comment gives it.
TEST(BitmapFont, EveryCodeHasTheRowItsSourceLineNames)
{
  const std::map<int, Words> rows = SourceRows();
  ASSERT_EQ(rows.size(), 96u);
  EXPECT_EQ(rows.begin()->first, 0x20);
  EXPECT_EQ(rows.rbegin()->first, 0x7F);
  for (const auto& [code, words] : rows) {
    const int glyph = code - 0x20;
    if (code < 0x7F) {
      EXPECT_EQ(GlyphIndex(static_cast<unsigned char>(code)), glyph) << code;
    }
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(FontData()[glyph * 4 + k], words[k]) << "code " << code << " word " << k;
  }
}

// 'A', '0' and '?' are the font's reference glyphs, whose rows are given and not ours to redraw;
// the space and 0x7F are empty.
TEST(BitmapFont, FixedGlyphsKeepTheirRows)
{
  const std::pair<int, Words> fixed[] = {
      {' ', {0, 0, 0, 0}},
      {'A', {0x00000018, 0x24424242, 0x7E424242, 0x00000000}},
      {'0', {0x0000003C, 0x42464A52, 0x6242423C, 0x00000000}},
      {'?', {0x00003C42, 0x02040810, 0x00001010, 0x00000000}},
      {0x7F, {0, 0, 0, 0}},
  };
  for (const auto& [code, words] : fixed)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(FontData()[(code - 0x20) * 4 + k], words[k]) << "code " << code << " word " << k;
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
