/*
 * Keeps the view's position and scale and converts between pixels and millimetres. m_coord is the
 * settled millimetre at m_anchor, and m_offset is the extra shift of a running drag; the
 * conversions use their sum. A drag runs StartDrag, Drag, EndDrag, and only the last adds the
 * offset to m_coord.
 */
#include "data_draw/draw_position.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace data_draw {

namespace {

int primary_screen_width()
{
  if (!qGuiApp)
    return 0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return 0;
  return static_cast<int>(screen->geometry().width() * screen->devicePixelRatio());
}

}  // namespace

// ScreenWidth reads m_screen, so m_screen must be declared before m_pos.
DrawPosition::DrawPosition(ScreenWidthSource screen)
    : m_screen(std::move(screen)), m_pos(ScreenWidth())
{}

int DrawPosition::ScreenWidth() const
{
  const int width = m_screen ? m_screen() : primary_screen_width();
  return width >= 1 ? width : kFallbackScreenPx;
}

void DrawPosition::SetScale(int scale, WndAnchor anchor)
{
  const int width = ScreenWidth();
  const int a = anchor.px(width);
  const int o = m_anchor.px(width);
  // Has to be read before the scale changes. With m_coord 500, fixed 300 and a scale going from
  // 1000 to 2000, m_coord becomes 200 * 2 + 300 = 700.
  const double fixed = m_pos.pos2coord(m_coord, o, a);
  const int old_scale = m_pos.GetScale();
  const int clamped = m_pos.SetScale(scale);
  // Moving by the requested ratio would shift the view although the scale stopped at a limit.
  m_coord = (m_coord - fixed) * clamped / old_scale + fixed;
  if (m_scale_listener)
    m_scale_listener(clamped);
}

void DrawPosition::SetWidestScale(long long scale)
{
  m_pos.SetWidestScale(scale);
  if (m_pos.GetScale() > m_pos.widest_scale())
    SetScale(m_pos.widest_scale(), WndAnchor::Center());
}

void DrawPosition::Step(int percent)
{
  m_coord += percent * m_pos.px2mm(m_size.width()) / 100;
}

void DrawPosition::Zoom(int percent, bool in, WndAnchor anchor)
{
  const int scale = m_pos.GetScale();
  if (percent <= 0)
    return;
  // With percent 80, scale 1000 becomes 800 zooming in and 1250 zooming out.
  SetScale(in ? scale * percent / 100 : scale * 100 / percent, anchor);
}

std::vector<TexturePlacement> DrawPosition::GetPositions() const
{
  std::vector<TexturePlacement> placements;
  const int width = m_size.width();
  for (const TextureSpan& span : m_pos.GetPositions(width, m_coord + m_offset, m_anchor))
    placements.push_back(
        {span.mm_left, span.mm_right - span.mm_left,
         QRect(QPoint(span.px_left, 0), QPoint(span.px_right - 1, m_size.height() - 1))});
  return placements;
}

double DrawPosition::GetMM(WndAnchor anchor) const
{
  const int w = m_size.width();
  return m_pos.pos2coord(m_coord + m_offset, m_anchor.px(w), anchor.px(w));
}

double DrawPosition::GetMM(int x) const
{
  return m_pos.pos2coord(m_coord + m_offset, m_anchor.px(m_size.width()), x);
}

int DrawPosition::GetPX(double mm) const
{
  return m_pos.coord2px(m_coord + m_offset, m_anchor.px(m_size.width()), mm);
}

void DrawPosition::StartDrag(const QPoint& p, bool pan, bool scale)
{
  m_offset = 0;
  // Scaling wins when both flags are set. m_mm0 remembers the millimetre under the pointer.
  if (scale) {
    m_scale_start = p;
    m_scaling = true;
    m_scale0 = m_pos.GetScale();
    m_mm0 = m_pos.pos2coord(m_coord, m_anchor.px(m_size.width()), p.x());
  } else if (pan) {
    m_drag_start = p;
    m_dragging = true;
  }
}

bool DrawPosition::Drag(const QPoint& p, bool pan, bool scale)
{
  if (scale && m_scaling) {
    // Clamped in double: a long drag overflows int long before it reaches a limit.
    const double dy = static_cast<double>(p.y()) - m_scale_start.y();
    // Computed from the starting scale, so steps do not accumulate: 30 pixels down at m_ratio 1
    // doubles it, 30 up halves it.
    const double wanted = m_scale0 * std::pow(2.0, dy / (30.0 * m_ratio));
    const double bounded = std::clamp(std::trunc(wanted), double(DataTexturePos::kMinScale),
                                      double(m_pos.widest_scale()));
    const int reached = m_pos.SetScale(static_cast<int>(bounded));
    // Chosen so that m_mm0 stays under the pointer at the new scale.
    m_offset = m_mm0 - m_pos.pos2coord(m_coord, m_anchor.px(m_size.width()), p.x());
    if (m_scale_listener)
      m_scale_listener(reached);
    return true;
  }
  if (pan && m_dragging) {
    // Dragging right gives a negative offset, so the content follows the pointer.
    m_offset = m_pos.px2mm(m_drag_start.x() - p.x());
    return true;
  }
  return false;
}

bool DrawPosition::EndDrag()
{
  bool moved = false;
  if ((m_dragging || m_scaling) && std::abs(m_offset) > 1e-6) {
    m_coord += m_offset;
    moved = true;
  }
  m_dragging = false;
  m_scaling = false;
  m_offset = 0;
  return moved;
}

}  // namespace data_draw
