/*
 * Draws one row of text as instances of a single quad. Draw turns each byte into a CharRecord,
 * uploads the records, and leaves it to the vertex shader to place the cells and to the fragment
 * shader to look up their pixels in a font table written into its source. SetSize, SetColor and
 * SetAlign only store values that the next Draw reads. The attribute layout is recorded once in
 * the constructor when m_use_vao is set, and otherwise again in each Draw that has text.
 */
#include "openGL_primitives/message_drawer.h"

#include "openGL_primitives/bitmap_font.h"
#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"

#include <QOpenGLExtraFunctions>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace openGL_primitives {

namespace {

// x and y are the bottom left corner of the cell in pixels, with y counted from the top of the
// viewport; the vertex shader builds the cell upwards from there.
struct CharRecord
{
  int32_t x;
  int32_t y;
  int32_t glyph;
};
static_assert(sizeof(CharRecord) == 12);

// TexCoord runs from right to left and from top to bottom: the left edge gets x 1, the top edge y
// 0. This mirrored x matches the font's bit order, where the leftmost pixel is bit 7. For a
// viewport 800 wide, offset 200 puts the corner at -0.5 and a cell 8 wide spans 0.02.
const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in ivec2 aOffset;
layout(location = 2) in int aChar;
uniform vec2 uResolution;
uniform vec2 uSize;
out vec2 TexCoord;
flat out int Char;
void main()
{
  TexCoord = (1.0 - aPos) / 2.0;
  Char = aChar;
  vec2 span = uSize / uResolution * 2.0;
  vec2 corner = vec2(2.0 * float(aOffset.x) / uResolution.x - 1.0,
                     -(2.0 * float(aOffset.y) / uResolution.y - 1.0));
  gl_Position = vec4((aPos + 1.0) / 2.0 * span + corner, 0.0, 1.0);
}
)";

std::string fragment_source()
{
  std::string source = R"(
in vec2 TexCoord;
flat in highp int Char;
uniform vec4 uTextColor;
uniform vec4 uBGColor;
out vec4 FragColor;
const highp uint font_data[)" +
                       std::to_string(kFontWords) + "] = uint[" + std::to_string(kFontWords) + "](";
  const auto& font = FontData();
  for (size_t i = 0; i < font.size(); ++i) {
    if (i)
      source += i % 8 ? ", " : ",\n";
    // GLSL ES does not convert int to uint by itself, hence the suffix.
    source += std::to_string(font[i]) + "u";
  }
  // The pixel in column 2 from the left and row 5 has cx 5 and cy 5, so it reads the glyph's word
  // 1 at bit (3 - 1) * 8 + 5 = 21. The min calls keep a coordinate of exactly 1.0 inside the
  // glyph.
  source += R"();
void main()
{
  highp int cx = min(int(floor(TexCoord.x * 8.0)), 7);
  highp int cy = min(int(floor(TexCoord.y * 16.0)), 15);
  highp uint word = font_data[Char * 4 + cy / 4];
  highp uint bit = uint((3 - cy % 4) * 8 + cx);
  FragColor = ((word >> bit) & 1u) == 1u ? uTextColor : uBGColor;
}
)";
  return source;
}

}  // namespace

MessageDrawer::MessageDrawer(QOpenGLExtraFunctions& gl, bool use_vao)
    : m_gl(gl), m_vbo(QOpenGLBuffer::VertexBuffer), m_use_vao(use_vao)
{
  const std::string fragment = fragment_source();
  ShaderBuilder::from_sources(m_program, "MessageDrawer", kVertex, fragment.c_str())
      .uniform("uTextColor", m_text_color)
      .uniform("uBGColor", m_bg_color)
      .uniform("uResolution", m_resolution)
      .uniform("uSize", m_cell);
  if (!m_vbo.create())
    throw std::runtime_error("MessageDrawer failed m_vbo.create");
  m_vbo.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  if (m_use_vao) {
    if (!m_vao.create())
      throw std::runtime_error("MessageDrawer failed m_vao.create");
    QOpenGLVertexArrayObject::Binder vao(&m_vao);
    setup_attributes();
  }
}

void MessageDrawer::setup_attributes()
{
  m_quad.setAttribute(m_program, 0);
  m_vbo.bind();
  m_gl.glVertexAttribIPointer(1, 2, GL_INT, sizeof(CharRecord), nullptr);
  // Reads just the first byte of the 32-bit glyph, which on a little-endian machine holds the
  // whole index, as indices stay below 96.
  m_gl.glVertexAttribIPointer(2, 1, GL_UNSIGNED_BYTE, sizeof(CharRecord),
                              reinterpret_cast<void*>(8));
  m_gl.glEnableVertexAttribArray(1);
  m_gl.glEnableVertexAttribArray(2);
  // Divisor 1 advances the record once per instance, while attribute 0 still steps through the
  // quad's corners.
  m_gl.glVertexAttribDivisor(1, 1);
  m_gl.glVertexAttribDivisor(2, 1);
  m_vbo.release();
}

void MessageDrawer::SetSize(const QSize& cell)
{
  m_size = cell;
}

void MessageDrawer::SetColor(const QColor& text, const QColor& background)
{
  m_color = text;
  m_background = background;
}

void MessageDrawer::SetAlign(VerticalAlign vertical, HorizontalAlign horizontal)
{
  m_vertical = vertical;
  m_horizontal = horizontal;
}

void MessageDrawer::Draw(const QSize& viewport, const QPoint& point, std::string_view text)
{
  RenderPassGuard guard(m_gl);
  m_program.bind();
  m_program.setUniformValue(m_resolution, QVector2D(viewport.width(), viewport.height()));
  m_program.setUniformValue(m_cell, QVector2D(m_size.width(), m_size.height()));
  m_program.setUniformValue(m_text_color, m_color);
  m_program.setUniformValue(m_bg_color, m_background);
  if (!text.empty()) {
    const int length = static_cast<int>(text.size());
    // Start of the whole row: five cells 8 wide around x 100 begin at 80 when centred and at 60
    // when they end there.
    int x = point.x();
    if (m_horizontal == HCenter)
      x -= length * m_size.width() / 2;
    else if (m_horizontal == End)
      x -= length * m_size.width();
    // y is the cell's bottom edge. For a point at 50 and cells 16 high it is 50 for Above, 58 for
    // VCenter and 66 for Below.
    int y = point.y();
    if (m_vertical == VCenter)
      y += m_size.height() / 2;
    else if (m_vertical == Below)
      y += m_size.height();
    std::vector<CharRecord> records;
    records.reserve(text.size());
    for (const char c : text) {
      records.push_back({x, y, GlyphIndex(static_cast<unsigned char>(c))});
      x += m_size.width();
    }
    m_vbo.bind();
    m_vbo.allocate(records.data(), static_cast<int>(records.size() * sizeof(CharRecord)));
    m_vbo.release();
    // A core profile draws nothing without a vertex array object, so one is bound either way;
    // without use_vao its attribute set-up is made anew for every draw.
    if (!m_vao.isCreated() && !m_vao.create())
      throw std::runtime_error("MessageDrawer failed m_vao.create");
    m_vao.bind();
    if (!m_use_vao)
      setup_attributes();
    // With the default background, whose alpha is 0, only the glyphs' set pixels show; an opaque
    // one fills the cells.
    m_gl.glEnable(GL_BLEND);
    m_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_gl.glDrawArraysInstanced(GL_TRIANGLES, 0, RectVBO::vertex_count(), length);
    m_gl.glDisable(GL_BLEND);
    // Divisors are part of the vertex array's state, so they are reset while it is still bound.
    if (!m_use_vao) {
      m_gl.glVertexAttribDivisor(1, 0);
      m_gl.glVertexAttribDivisor(2, 0);
    }
    m_vao.release();
  }
  m_program.release();
}

}  // namespace openGL_primitives
