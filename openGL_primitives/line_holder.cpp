/*
 * Turns lines given as fractions of the target into vertex pairs in normalised device coordinates.
 * The public Add methods differ only in the end points they compute; add_points then appends both
 * ends with the same colour and mask, which keeps the points in twos as GL_LINES expects.
 */
#include "openGL_primitives/line_holder.h"

namespace openGL_primitives {

namespace {

// Higher bits are cut off, so an int of -1 becomes 0xFFFF, a solid line. An empty variant gives 0,
// for which the line shader discards every pixel.
uint32_t mask_of(const LineHolder::Pattern& pattern)
{
  if (const auto* e = std::get_if<LineHolder::ELinePattern>(&pattern))
    return static_cast<uint32_t>(*e) & 0xFFFFu;
  if (const auto* i = std::get_if<int>(&pattern))
    return static_cast<uint32_t>(*i) & 0xFFFFu;
  return 0;
}

}  // namespace

void LineHolder::add_points(float x1, float y1, float x2, float y2, const QColor& color,
                            Pattern pattern)
{
  const uint32_t mask = mask_of(pattern);
  const float r = static_cast<float>(color.redF());
  const float g = static_cast<float>(color.greenF());
  const float b = static_cast<float>(color.blueF());
  const float a = static_cast<float>(color.alphaF());
  m_points.push_back({x1, y1, r, g, b, a, mask});
  m_points.push_back({x2, y2, r, g, b, a, mask});
}

void LineHolder::AddLine(float x1, float y1, float x2, float y2, const QColor& color,
                         Pattern pattern)
{
  // y is flipped because GL's axis points up: a point at 0.25, 0.25 is stored as -0.5, 0.5.
  add_points(2 * x1 - 1, 1 - 2 * y1, 2 * x2 - 1, 1 - 2 * y2, color, pattern);
}

void LineHolder::AddVerticalLine(float x, const QColor& color, Pattern pattern)
{
  // Runs the full height, from 1 at the top to -1 at the bottom.
  add_points(2 * x - 1, 1, 2 * x - 1, -1, color, pattern);
}

void LineHolder::AddHorizontalLine(float y, const QColor& color, Pattern pattern)
{
  add_points(-1, 1 - 2 * y, 1, 1 - 2 * y, color, pattern);
}

void LineHolder::AddVerticalLine(float x, float y1, float y2, const QColor& color, Pattern pattern)
{
  add_points(2 * x - 1, 1 - 2 * y1, 2 * x - 1, 1 - 2 * y2, color, pattern);
}

void LineHolder::AddHorizontalLine(float x1, float x2, float y, const QColor& color,
                                   Pattern pattern)
{
  add_points(2 * x1 - 1, 1 - 2 * y, 2 * x2 - 1, 1 - 2 * y, color, pattern);
}

}  // namespace openGL_primitives
