/*
 * Thins one channel's echoes before they are drawn as instances. Each echo is placed in window
 * pixels as the shader would place it, and its column range is compared with the last one stored
 * for the same delay; a match only raises the amplitude of the echo already in the output. Echoes
 * whose pixels are uncertain pass through unchanged, in input order.
 */
#include "data_draw/echo_merger.h"

#include "data_draw/pixel_centres.h"

#include <algorithm>
#include <cmath>

namespace data_draw {

double EchoMerger::MarginForSubpixelBits(int bits)
{
  if (bits <= 2)
    return 0.5;
  // 4 bits give 2^-3 = 1/8 pixel; 8 bits or more give 1/128.
  return std::max(std::ldexp(1.0, 1 - std::min(bits, 8)), 1.0 / 128);
}

void EchoMerger::merge(const Geometry& g, const std::vector<DrawUltrasound::DrawItem>& items,
                       std::vector<DrawUltrasound::DrawItem>& out)
{
  // items and out must be different vectors, as this would empty the input.
  out.clear();
  out.reserve(items.size());
  const double delay_span = g.delay_bottom - g.delay_top;
  if (g.width <= 0 || g.height <= 0 || g.mm_length <= 0 || !(delay_span != 0) ||
      !std::isfinite(delay_span)) {
    out = items;
    return;
  }
  if (m_slots.empty())
    m_slots.resize(1 << 16);
  // A new stamp invalidates all 65536 slots without clearing them; after wrapping to 0, old stamps
  // could match again, so the slots are reset.
  if (++m_stamp == 0) {
    std::fill(m_slots.begin(), m_slots.end(), Slot());
    m_stamp = 1;
  }

  // Window coordinates, pixels from the left and from the bottom, as the shader and the viewport
  // transform give them.
  const double w = g.width;
  const double h = g.height;
  const double px_per_mm = w / g.mm_length;
  const double half_w = std::max(0.25 * g.pt_size, 0.5 * px_per_mm);
  const double origin = static_cast<double>(g.mm_start) + g.shift;
  const double norm_top = 1.0 - 2.0 * g.area_top / h;
  const double norm_bottom = 1.0 - 2.0 * g.area_bottom / h;
  const double half_h_ndc =
      std::max(0.5 * g.pt_size / h, std::abs(1.0 / delay_span * (norm_bottom - norm_top) / 2.0));

  for (const auto& item : items) {
    const double left = (item.pos - origin) * px_per_mm - half_w;
    const double right = (static_cast<double>(item.pos) + item.len - origin) * px_per_mm + half_w;
    const double t = std::clamp((item.delay - g.delay_top) / delay_span, 0.0, 1.0);
    const double y = norm_top + t * (norm_bottom - norm_top);
    const double low = (y - half_h_ndc + 1.0) * h / 2.0;
    const double high = (y + half_h_ndc + 1.0) * h / 2.0;
    // A bar whose end lies before its start is drawn turned over: never folded.
    const double m = g.margin;
    const bool inside = left > m && right < w - m && low > m && high < h - m && left < right;
    if (!inside || !clear_of_integers(left - 0.5, m) || !clear_of_integers(right - 0.5, m)) {
      out.push_back(item);
      continue;
    }
    // Column i is covered when left < i + 0.5 < right.
    const int first = static_cast<int>(first_centre_above(left));
    const int last = static_cast<int>(last_centre_below(right));
    // The cast gives negative delays their own slot: -1 uses 65535.
    Slot& slot = m_slots[static_cast<uint16_t>(item.delay)];
    if (slot.stamp == m_stamp && slot.first == first && slot.last == last) {
      auto& kept = out[slot.index];
      kept.ampl = std::max(kept.ampl, item.ampl);
      continue;
    }
    // Only the latest range per delay is remembered, so equal echoes separated by a different
    // range both stay, which the maximum blend tolerates.
    slot = {m_stamp, static_cast<uint32_t>(out.size()), first, last};
    out.push_back(item);
  }
}

}  // namespace data_draw
