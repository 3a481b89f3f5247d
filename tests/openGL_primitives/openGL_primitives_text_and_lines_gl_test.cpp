/*
 * Draws lines and bitmap text into an offscreen target and compares the pixels read back with the
 * line masks and with the font's own bitmaps. A test calls Prepare() first, then draws, then takes
 * one image with Read() and examines it. Glyph checks go through GlyphPixel, so they follow the
 * font table and need no stored pictures.
 */
#include "openGL_primitives/bitmap_font.h"
#include "openGL_primitives/line_drawer.h"
#include "openGL_primitives/line_holder.h"
#include "openGL_primitives/message_drawer.h"

#include "support/gl_test_context.h"

#include <QOpenGLExtraFunctions>

#include <string>

namespace openGL_primitives {
namespace {

using test_support::ColorNear;

class TextAndLines : public test_support::GlTest
{
protected:
  // Replaces the target and leaves it bound and opaque black. It must come before drawing and
  // before Read(), which uses m_target without testing it.
  void Prepare(const QSize& size)
  {
    m_target = std::make_unique<test_support::GlTarget>(gl(), size);
    m_target->bind();
    gl().glClearColor(0, 0, 0, 1);
    gl().glClear(GL_COLOR_BUFFER_BIT);
  }
  QImage Read() { return test_support::ReadFramebuffer(gl(), m_target->size()); }

  // Checks a glyph drawn in white on black with its top-left cell corner at (left, top).
  ::testing::AssertionResult GlyphAt(const QImage& image, int glyph, int left, int top, int scale)
  {
    // Covers the whole cell, so stray pixels in the background fail as well as absent ones. At
    // scale 2 each font pixel is a 2 by 2 block: image columns 4 and 5 both read font column 2.
    for (int row = 0; row < 16 * scale; ++row)
      for (int column = 0; column < 8 * scale; ++column) {
        const bool set = GlyphPixel(glyph, column / scale, row / scale);
        const QColor expected = set ? QColor(255, 255, 255) : QColor(0, 0, 0);
        const QColor actual = image.pixelColor(left + column, top + row);
        if (!ColorNear(actual, expected, 0))
          return ::testing::AssertionFailure()
                 << "glyph " << glyph << " pixel " << column << "," << row << " at "
                 << left + column << "," << top + row;
      }
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<test_support::GlTarget> m_target;
};

TEST_P(TextAndLines, SolidAndDottedLinesFollowTheirMasks)
{
  const QSize size(64, 32);
  Prepare(size);
  LineDrawer drawer(gl());
  LineHolder holder;
  drawer.Draw(holder);  // nothing to draw
  // The half aims at the centre of the pixel row, so rounding cannot push the line into a
  // neighbouring one.
  holder.AddHorizontalLine((10 + 0.5f) / size.height(), QColor(255, 255, 255), LineHolder::Solid);
  holder.AddHorizontalLine((20 + 0.5f) / size.height(), QColor(255, 0, 0), 0x13333);
  holder.AddHorizontalLine((25 + 0.5f) / size.height(), QColor(0, 255, 0), LineHolder::Pattern());
  drawer.Draw(holder);
  const QImage image = Read();
  for (int x = 0; x < size.width(); ++x) {
    EXPECT_TRUE(ColorNear(image.pixelColor(x, 10), QColor(255, 255, 255), 0)) << x;
    // The mask advances with column + GL row; row 20 from the top is GL row 11.
    const bool on = (0x3333 >> ((x + 11 + 1) % 16)) & 1;
    // At x = 0 the bit is (0 + 11 + 1) % 16 = 12, which is set in 0x3333; x = 2 gives bit 14,
    // which is clear. The line therefore runs two pixels on, two off.
    EXPECT_TRUE(ColorNear(image.pixelColor(x, 20), on ? QColor(255, 0, 0) : QColor(0, 0, 0), 0))
        << x;
    EXPECT_TRUE(ColorNear(image.pixelColor(x, 25), QColor(0, 0, 0), 0)) << x;
  }
}

TEST_P(TextAndLines, GlyphMatchesItsBitmap)
{
  Prepare(QSize(64, 48));
  MessageDrawer drawer(gl(), true);
  // The second colour is fully transparent, so the black of the cleared target stays around the
  // glyphs.
  drawer.SetColor(QColor(255, 255, 255), QColor(0, 0, 0, 0));
  drawer.SetAlign(MessageDrawer::Below, MessageDrawer::Start);
  drawer.Draw(QSize(64, 48), QPoint(10, 8), "A0?");
  const QImage image = Read();
  // Below and Start make the anchor the top-left corner of the first cell; the others follow 8
  // pixels apart at 18 and 26.
  EXPECT_TRUE(GlyphAt(image, GlyphIndex('A'), 10, 8, 1));
  EXPECT_TRUE(GlyphAt(image, GlyphIndex('0'), 18, 8, 1));
  EXPECT_TRUE(GlyphAt(image, GlyphIndex('?'), 26, 8, 1));
}

TEST_P(TextAndLines, CentredTextAndMagnifiedCells)
{
  Prepare(QSize(200, 100));
  MessageDrawer drawer(gl(), true);
  drawer.SetColor(QColor(255, 255, 255), QColor(0, 0, 0, 0));
  // Default alignment (1, 1): "ABC" at (100, 50) has cells at 88, 96, 104, bottom edge row 58.
  drawer.Draw(QSize(200, 100), QPoint(100, 50), "ABC");
  drawer.SetSize(QSize(16, 32));
  drawer.SetAlign(MessageDrawer::Above, MessageDrawer::End);
  drawer.Draw(QSize(200, 100), QPoint(200, 32), "Z");
  const QImage image = Read();
  // Three cells are 24 wide and 16 high, so centring on (100, 50) gives left 100 - 12 = 88 and top
  // 50 - 8 = 42.
  EXPECT_TRUE(GlyphAt(image, GlyphIndex('A'), 88, 42, 1));
  EXPECT_TRUE(GlyphAt(image, GlyphIndex('B'), 96, 42, 1));
  EXPECT_TRUE(GlyphAt(image, GlyphIndex('C'), 104, 42, 1));
  // The 16 by 32 cell is twice the font's size, hence scale 2. Above and End put its bottom-right
  // corner at (200, 32), so it starts at (184, 0).
  EXPECT_TRUE(GlyphAt(image, GlyphIndex('Z'), 184, 0, 2));
}

TEST_P(TextAndLines, NonAsciiBytesPrintAsQuestionMarks)
{
  Prepare(QSize(64, 32));
  MessageDrawer drawer(gl(), false);
  drawer.SetColor(QColor(255, 255, 255), QColor(0, 0, 0, 0));
  drawer.SetAlign(MessageDrawer::Below, MessageDrawer::Start);
  // A Cyrillic letter is two bytes of UTF-8; a tab is one byte.
  drawer.Draw(QSize(64, 32), QPoint(0, 0), std::string("\xD0\xAF\t"));
  // An empty message has to be accepted without failing.
  drawer.Draw(QSize(64, 32), QPoint(40, 0), "");
  const QImage image = Read();
  const int question = GlyphIndex('?');
  EXPECT_TRUE(GlyphAt(image, question, 0, 0, 1));
  EXPECT_TRUE(GlyphAt(image, question, 8, 0, 1));
  EXPECT_TRUE(GlyphAt(image, question, 16, 0, 1));
  // Three bytes give three question marks, so the fourth cell must be blank.
  EXPECT_TRUE(GlyphAt(image, GlyphIndex(' '), 24, 0, 1));
}

QUORVEX_GL_TEST_SUITE(TextAndLines);

}  // namespace
}  // namespace openGL_primitives
