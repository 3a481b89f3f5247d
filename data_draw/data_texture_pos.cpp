#include "data_draw/data_texture_pos.h"

#include <algorithm>
#include <cmath>

namespace data_draw {

namespace {

int round_int(double v)
{
  return static_cast<int>(std::round(v));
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
  m_scale = std::clamp(scale, k_min_scale, k_max_scale);
  derive();
  return m_scale;
}

void DataTexturePos::derive()
{
  const double s = m_scale;
  const double w = m_screen_px;
  m_px_per_tex = k_tile_px;
  m_mm_per_tex = round_int(k_tile_px * s / w);
  if (m_mm_per_tex > k_max_tile_mm) {
    m_px_per_tex = round_int(k_max_tile_mm * w / s);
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
  const double left = coord - a * ratio;
  const int first = m_mm_per_tex * static_cast<int>(std::floor(left / m_mm_per_tex));
  int px_left = -round_int((left - first) * m_px_per_tex / m_mm_per_tex);
  int mm_left = first;
  for (;;) {
    spans.push_back({px_left, px_left + m_px_per_tex, mm_left, mm_left + m_mm_per_tex});
    if (px_left + m_px_per_tex >= width)
      break;
    px_left += m_px_per_tex;
    mm_left += m_mm_per_tex;
  }
  return spans;
}

}  // namespace data_draw
