#include "data_draw/echo_raster.h"

#include "data_draw/pixel_centres.h"

#include <algorithm>
#include <cmath>

namespace data_draw {

namespace {

// Coordinates the shader subtracts in int and turns into float exactly.
constexpr double kExact = 1 << 24;

// An edge at `edge` (window pixels) of a range [0, size): whether the pixel centres it takes in
// are certain. A centre k + 0.5 is in doubt when the edge lies near it; one outside the range
// does not matter.
bool lower_edge_certain(double edge, double margin)
{
  return edge - 0.5 < -1.0 + margin || clear_of_integers(edge - 0.5, margin);
}

bool upper_edge_certain(double edge, int size, double margin)
{
  return edge - 0.5 > size - margin || clear_of_integers(edge - 0.5, margin);
}

// The first and last pixel whose centre lies inside (low, high), held to [0, size): first > last
// when none.
std::pair<int, int> covered(double low, double high, int size)
{
  const double first = first_centre_above(low);
  const double last = last_centre_below(high);
  return {static_cast<int>(std::clamp(first, 0.0, static_cast<double>(size))),
          static_cast<int>(std::clamp(last, -1.0, static_cast<double>(size - 1)))};
}

}  // namespace

void EchoRaster::begin(int width, int height)
{
  m_width = std::max(width, 1);
  m_height = std::max(height, 1);
  m_pixels.assign(static_cast<size_t>(m_width) * m_height * 2, kNone);
  m_taken = 0;
  if (m_delays.empty())
    m_delays.resize(1 << 16);
}

EchoRaster::DelayRows& EchoRaster::rows_of(const Placement& p, int16_t delay)
{
  DelayRows& rows = m_delays[static_cast<uint16_t>(delay)];
  if (rows.stamp == m_stamp)
    return rows;
  rows = DelayRows();
  rows.stamp = m_stamp;
  // As the vertex shader: the delay's fraction of the band, clamped, then the echo's half height
  // either side of it; window rows count from the bottom.
  const double t = std::clamp((delay - p.delay_top) / p.delay_span, 0.0, 1.0);
  const double y = p.norm_top + t * (p.norm_bottom - p.norm_top);
  const double low = (y - p.half_height + 1.0) * m_height / 2.0;
  const double high = (y + p.half_height + 1.0) * m_height / 2.0;
  rows.certain = lower_edge_certain(low, p.margin) && upper_edge_certain(high, m_height, p.margin);
  const auto [first, last] = covered(low, high, m_height);
  rows.first_row = first;
  rows.last_row = last;
  return rows;
}

void EchoRaster::add(const Geometry& g, int component, const std::vector<Item>& items,
                     std::vector<Item>& rest)
{
  rest.clear();
  m_folded.clear();
  const double delay_span = g.delay_bottom - g.delay_top;
  if (g.mm_length <= 0 || g.width != m_width || g.height != m_height || !(delay_span != 0) ||
      !std::isfinite(delay_span)) {
    rest = items;
    return;
  }
  if (++m_stamp == 0) {
    std::fill(m_delays.begin(), m_delays.end(), DelayRows());
    m_stamp = 1;
  }
  m_used.clear();

  Placement p;
  p.px_per_mm = static_cast<double>(m_width) / g.mm_length;
  p.half_width = std::max(0.25 * g.pt_size, 0.5 * p.px_per_mm);
  p.origin = static_cast<double>(g.mm_start) + g.shift;
  p.delay_top = g.delay_top;
  p.delay_span = delay_span;
  p.norm_top = 1.0 - 2.0 * g.area_top / m_height;
  p.norm_bottom = 1.0 - 2.0 * g.area_bottom / m_height;
  p.margin = g.margin;
  p.half_height = std::max(0.5 * g.pt_size / m_height,
                           std::abs(1.0 / delay_span * (p.norm_bottom - p.norm_top) / 2.0));

  for (const Item& item : items) {
    const double from = item.pos - p.origin;
    const double to = static_cast<double>(item.pos) + item.len - p.origin;
    const double left = from * p.px_per_mm - p.half_width;
    const double right = to * p.px_per_mm + p.half_width;
    // Far coordinates wrap or round in the shader; a bar turned over is drawn mirrored.
    if (std::abs(from) >= kExact || std::abs(to) >= kExact || !(left < right) ||
        !lower_edge_certain(left, p.margin) || !upper_edge_certain(right, m_width, p.margin)) {
      rest.push_back(item);
      continue;
    }
    const auto [first, last] = covered(left, right, m_width);
    if (first > last)
      continue;  // wholly beyond the tile's sides
    DelayRows& rows = rows_of(p, item.delay);
    if (!rows.certain) {
      // Same delay, same columns: the same pixels, whatever the rows turn out to be.
      const uint64_t key = (static_cast<uint64_t>(static_cast<uint16_t>(item.delay)) << 42) |
                           (static_cast<uint64_t>(first) << 21) | static_cast<uint64_t>(last);
      const auto [it, inserted] = m_folded.try_emplace(key, static_cast<uint32_t>(rest.size()));
      if (inserted)
        rest.push_back(item);
      else
        rest[it->second].ampl = std::max(rest[it->second].ampl, item.ampl);
      continue;
    }
    if (rows.first_row > rows.last_row)
      continue;  // wholly above or below the tile
    if (rows.columns < 0) {
      rows.columns = static_cast<int32_t>(m_used.size());
      rows.first_column = first;
      rows.last_column = last;
      m_used.push_back(static_cast<uint16_t>(item.delay));
      const size_t needed = m_used.size() * static_cast<size_t>(m_width);
      if (m_columns.size() < needed)
        m_columns.resize(needed, kNone);
    } else {
      rows.first_column = std::min(rows.first_column, first);
      rows.last_column = std::max(rows.last_column, last);
    }
    int16_t* maxima = m_columns.data() + static_cast<size_t>(rows.columns) * m_width;
    for (int c = first; c <= last; ++c)
      maxima[c] = std::max(maxima[c], item.ampl);
    ++m_taken;
  }
  flush(component);
}

void EchoRaster::flush(int component)
{
  for (const uint16_t delay : m_used) {
    DelayRows& rows = m_delays[delay];
    int16_t* maxima = m_columns.data() + static_cast<size_t>(rows.columns) * m_width;
    for (int r = rows.first_row; r <= rows.last_row; ++r) {
      int16_t* row = m_pixels.data() + (static_cast<size_t>(r) * m_width) * 2 + component;
      for (int c = rows.first_column; c <= rows.last_column; ++c)
        row[2 * c] = std::max(row[2 * c], maxima[c]);
    }
    std::fill(maxima + rows.first_column, maxima + rows.last_column + 1, kNone);
    rows.columns = -1;
  }
  m_used.clear();
}

}  // namespace data_draw
