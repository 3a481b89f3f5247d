#pragma once

#include <QColor>

#include <cstdint>
#include <variant>
#include <vector>

namespace openGL_primitives {

// Coloured, dashed straight lines collected for one LineDrawer::Draw. Positions are fractions of
// the target: x from the left edge (0) to the right edge (1), y from the top (0) to the bottom (1);
// they are stored in normalised device coordinates. Only the low 16 bits of a pattern count: bit
// k set draws pixel k of every run of 16 along the line.
class LineHolder
{
public:
  // One vertex as uploaded: 28 bytes.
  struct Point
  {
    float x;
    float y;
    float r;
    float g;
    float b;
    float a;
    uint32_t pattern;
  };
  static_assert(sizeof(Point) == 28);

  enum ELinePattern : uint32_t
  {
    Solid = 0xFFFF,
    Dotted = 0x3333,
  };
  // A pattern given as the enumeration or as a raw mask; an empty variant draws nothing.
  using Pattern = std::variant<std::monostate, ELinePattern, int>;

  void AddLine(float x1, float y1, float x2, float y2, const QColor& color, Pattern pattern);
  void AddVerticalLine(float x, const QColor& color, Pattern pattern);
  void AddHorizontalLine(float y, const QColor& color, Pattern pattern);
  void AddVerticalLine(float x, float y1, float y2, const QColor& color, Pattern pattern);
  void AddHorizontalLine(float x1, float x2, float y, const QColor& color, Pattern pattern);

  void clear() { m_points.clear(); }
  const Point* data() const { return m_points.data(); }
  // Two points per line.
  int count() const { return static_cast<int>(m_points.size()); }

private:
  void add_points(float x1, float y1, float x2, float y2, const QColor& color, Pattern pattern);

  std::vector<Point> m_points;
};

}  // namespace openGL_primitives
