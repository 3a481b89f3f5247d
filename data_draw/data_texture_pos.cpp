#include "data_draw/data_texture_pos.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace data_draw {

namespace {

constexpr double kIntMin = std::numeric_limits<int>::min();
constexpr double kIntMax = std::numeric_limits<int>::max();

// Rounded, halves away from zero, and held within int (NaN gives 0): a coordinate far out of any
// recording must not wrap around.
int round_int(double v)
{
  if (!(v == v))
    return 0;
  return static_cast<int>(std::clamp(std::round(v), kIntMin, kIntMax));
}

int clamp_int(long long v)
{
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

int WndAnchor::px(int width) const
{
  return round_int(width * m_fraction);
}

DataTexturePos::DataTexturePos(int screen_px) : m_screen_px(std::max(screen_px, 1))
{
  derive();
}

int DataTexturePos::SetScale(int scale)
{
  m_scale = std::clamp(scale, kMinScale, m_widest);
  derive();
  return m_scale;
}

void DataTexturePos::SetWidestScale(long long scale)
{
  m_widest = static_cast<int>(std::clamp<long long>(scale, kMinScale, kMaxScale));
}

void DataTexturePos::derive()
{
  const double s = m_scale;
  const double w = m_screen_px;
  m_px_per_tex = kTilePx;
  m_mm_per_tex = round_int(kTilePx * s / w);
  if (m_mm_per_tex > kMaxTileMm) {
    m_px_per_tex = round_int(kMaxTileMm * w / s);
    // On a very narrow screen the capped tile would be narrower than one pixel.
    m_px_per_tex = std::max(m_px_per_tex, 1);
    m_mm_per_tex = round_int(m_px_per_tex * s / w);
  }
  // On a very wide screen a small scale would round the tile to no millimetre at all, and
  // covering a view would never end.
  m_mm_per_tex = std::max(m_mm_per_tex, 1);
}

double DataTexturePos::px2mm(int px) const
{
  return static_cast<double>(m_mm_per_tex) * px / m_px_per_tex;
}

double DataTexturePos::pos2coord(double coord, int anchor_px, int px) const
{
  const double ratio = static_cast<double>(m_mm_per_tex) / m_px_per_tex;
  return px * ratio + (coord - anchor_px * ratio);
}

int DataTexturePos::coord2px(double coord, int anchor_px, double mm) const
{
  const double ratio = static_cast<double>(m_mm_per_tex) / m_px_per_tex;
  return round_int((mm - (coord - anchor_px * ratio)) * m_px_per_tex / m_mm_per_tex);
}

std::vector<TextureSpan> DataTexturePos::GetPositions(int width, double coord,
                                                      WndAnchor anchor) const
{
  std::vector<TextureSpan> spans;
  const double ratio = static_cast<double>(m_mm_per_tex) / m_px_per_tex;
  const int a = anchor.px(width);
  // Millimetres in 64 bits, the coordinate held within twice the int range: a view far past the
  // ends of int32 gets tiles pinned at its limit (of no length, drawn as nothing) instead of
  // wrapped ones.
  const double wanted = std::isnan(coord) ? 0.0 : coord - a * ratio;
  const double left = std::clamp(wanted, 2 * kIntMin, 2 * kIntMax);
  const long long first = m_mm_per_tex * static_cast<long long>(std::floor(left / m_mm_per_tex));
  int px_left = -round_int((left - static_cast<double>(first)) * m_px_per_tex / m_mm_per_tex);
  long long mm_left = first;
  // A column 0 that lies a hair short of a tile border (left = -5.8e-11 where 0 was meant) rounds
  // to a first tile wholly left of the view: no column would show it, yet it would be built.
  if (width > 0 && px_left + m_px_per_tex <= 0) {
    px_left += m_px_per_tex;
    mm_left += m_mm_per_tex;
  }
  for (;;) {
    spans.push_back(
        {px_left, px_left + m_px_per_tex, clamp_int(mm_left), clamp_int(mm_left + m_mm_per_tex)});
    if (px_left >= width - m_px_per_tex)
      break;
    px_left += m_px_per_tex;
    mm_left += m_mm_per_tex;
  }
  return spans;
}

}  // namespace data_draw
