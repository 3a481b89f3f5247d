/*
 * Paints a track seen from above, with lines of text over it, into an RGB buffer of three bytes
 * per pixel, rows from top to bottom without padding. PaintFrame works from back to front (ground,
 * sleepers, rails, dark bar, text), and each layer covers the one before, so the order of its
 * calls is part of the picture. All drawing ends in Fill, which clips to the image. The result
 * depends on the arguments alone.
 */
#include "data_server/frame_painter.h"

#include <algorithm>
#include <cctype>

namespace data_server {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Each font pixel becomes a 2 x 2 square, so a glyph covers 10 x 14 image pixels.
constexpr int kScale = 2;  // font pixels per image pixel

// Rows run from top to bottom. Text reads five characters of each without checking the length, so
// a new glyph needs seven rows of exactly five.
struct Glyph
{
  char c;
  const char* rows[7];
};

// 5 x 7 glyphs, '#' marks a set pixel.
constexpr Glyph kGlyphs[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {':', {"     ", "  #  ", "  #  ", "     ", "  #  ", "  #  ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
};

// Lower case letters are drawn as capitals. The cast is needed because toupper is undefined for
// negative char values. Returns null for a character that is not in the table, such as a space.
const Glyph* FindGlyph(char c)
{
  const char up = char(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kGlyphs)
    if (g.c == up)
      return &g;
  return nullptr;
}

// The right and bottom edges are exclusive. Clipping comes first, so callers may pass a rectangle
// that sticks out: rows 233 to 247 become 233 to 240, and one wholly outside writes nothing.
void Fill(RgbImage& img, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b)
{
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, img.width);
  y1 = std::min(y1, img.height);
  for (int y = y0; y < y1; ++y) {
    // Three bytes per pixel: column 95 of row 2 starts at byte (2 * 320 + 95) * 3 = 2205.
    uint8_t* p = &img.pixels[size_t(y * img.width + x0) * 3];
    for (int x = x0; x < x1; ++x, p += 3) {
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
}

void Text(RgbImage& img, int x, int y, const std::string& text)
{
  for (const char c : text) {
    if (const Glyph* g = FindGlyph(c)) {
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row][col] == '#')
            Fill(img, x + col * kScale, y + row * kScale, x + (col + 1) * kScale,
                 y + (row + 1) * kScale, 255, 255, 255);
    }
    // Advances 12 pixels even when there was no glyph, so an unknown character leaves a gap. Lines
    // don't wrap: from x = 6, 26 characters fit and the rest are cut off.
    x += 6 * kScale;
  }
}

}  // namespace

RgbImage PaintFrame(const std::vector<std::string>& lines, int32_t coord_mm, uint64_t tint)
{
  RgbImage img;
  img.width = kWidth;
  img.height = kHeight;
  img.pixels.assign(size_t(kWidth * kHeight) * 3, 0);
  // The remainder keeps each channel within 40 steps of its base, so none can overflow a byte. A
  // tint of 66051 gives 90 + 11, 85 + 18 and 80 + 1.
  const uint8_t tr = uint8_t(90 + tint % 40);
  const uint8_t tg = uint8_t(85 + (tint >> 8) % 40);
  const uint8_t tb = uint8_t(80 + (tint >> 16) % 40);
  Fill(img, 0, 0, kWidth, kHeight, tr, tg, tb);  // ballast
  // Sleepers every 550 mm, drawn at 0.2 px per mm so that they move with the coordinate.
  constexpr int kSpacing = 550;
  // Division rounds towards zero, which for a negative coordinate is the sleeper ahead; the extra
  // step back recovers the one behind. At -1000 the quotient is -1 and the start -1100, a sleeper
  // still visible at row 220.
  const int64_t first = (int64_t(coord_mm) / kSpacing - 1) * kSpacing;
  for (int64_t s = first; s < int64_t(coord_mm) + 1500; s += kSpacing) {
    // The frame's own coordinate lies at row 200 and what is ahead is higher up: at 1000, the
    // sleeper at 1100 is drawn at row 180. The 1500 mm looked ahead are 300 pixels, enough to pass
    // the top edge.
    const int y = kHeight - int((s - coord_mm) / 5) - 40;
    Fill(img, 40, y, kWidth - 40, y + 14, 70, 55, 40);
  }
  // The two rails.
  Fill(img, 95, 0, 105, kHeight, 170, 170, 175);
  Fill(img, 215, 0, 225, kHeight, 170, 170, 175);
  // A dark bar behind the text keeps it readable.
  Fill(img, 0, 0, kWidth, 8 + int(lines.size()) * 18, 20, 20, 30);
  // Each line takes 14 pixels of glyph and 4 of gap, in step with the bar's height. Thirteen lines
  // fit in the image.
  int y = 4;
  for (const std::string& line : lines) {
    Text(img, 6, y, line);
    y += 18;
  }
  return img;
}

}  // namespace data_server
