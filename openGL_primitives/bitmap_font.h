#pragma once

#include <array>
#include <cstdint>

namespace openGL_primitives {

// The built-in 8 x 16 bitmap font of MessageDrawer: one glyph for each code from 0x20 to 0x7F.
constexpr int kFontGlyphs = 96;
constexpr int kFontWords = kFontGlyphs * 4;

// The glyph table as the text shader holds it: four words per glyph, each word four rows of 8
// pixels, row 0 (the top) in the highest byte, the leftmost pixel in bit 7 of its row.
const std::array<uint32_t, kFontWords>& FontData();

// Glyph of a byte of text: c - 32 for printable ASCII (32..126), otherwise 31, the '?'.
int GlyphIndex(unsigned char c);

// Whether pixel (column 0..7 from the left, row 0..15 from the top) of a glyph is set.
bool GlyphPixel(int glyph, int column, int row);

}  // namespace openGL_primitives
