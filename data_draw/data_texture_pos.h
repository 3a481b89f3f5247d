#pragma once

#include <vector>

namespace data_draw {

// A point of a width given as a fraction of it.
class WndAnchor
{
public:
  explicit WndAnchor(double fraction) : m_fraction(fraction) {}
  static WndAnchor Left() { return WndAnchor(0.0); }
  static WndAnchor Center() { return WndAnchor(0.5); }
  static WndAnchor Right() { return WndAnchor(1.0); }

  // round(width * fraction), halves away from zero.
  int px(int width) const;
  double fraction() const { return m_fraction; }

private:
  double m_fraction;
};

// One tile of DataTexturePos::GetPositions: columns [px_left, px_right), millimetres
// [mm_left, mm_right).
struct TextureSpan
{
  int px_left;
  int px_right;
  int mm_left;
  int mm_right;
};

// The scale (millimetres across the primary screen's width) and the tile size derived from it:
// tiles are kTilePx pixels wide unless that would span more than kMaxTileMm millimetres.
// Millimetres per pixel are always m_mm_per_tex / m_px_per_tex. Tile borders lie on whole
// multiples of the tile length, so panning at one scale meets the same tiles again. Plain
// arithmetic; no OpenGL.
class DataTexturePos
{
public:
  static constexpr int kMinScale = 10;
  static constexpr int kMaxScale = 1000000;
  static constexpr int kTilePx = 2048;
  static constexpr int kMaxTileMm = 100000;

  // screen_px below 1 is taken as 1. Scale 1000.
  explicit DataTexturePos(int screen_px);

  // Clamps to kMinScale..widest_scale(), derives the tile size, returns the clamped scale.
  int SetScale(int scale);
  int GetScale() const { return m_scale; }
  // The widest scale SetScale allows from now on (kMaxScale at first): `scale` held within
  // kMinScale..kMaxScale. The scale already set is left as it is.
  void SetWidestScale(long long scale);
  int widest_scale() const { return m_widest; }
  int screen_px() const { return m_screen_px; }
  int mm_per_tex() const { return m_mm_per_tex; }
  int px_per_tex() const { return m_px_per_tex; }

  double px2mm(int px) const;
  // The millimetre under column px when column anchor_px shows coord.
  double pos2coord(double coord, int anchor_px, int px) const;
  // The column that shows mm when column anchor_px shows coord.
  int coord2px(double coord, int anchor_px, double mm) const;
  // The tiles covering columns 0..width-1 when anchor.px(width) shows coord; at least one, and
  // for a width above 0 every one shows at least one column. The millimetres of a tile are held
  // within int: past its ends a tile is cut short or empty.
  std::vector<TextureSpan> GetPositions(int width, double coord, WndAnchor anchor) const;

private:
  void derive();

  int m_screen_px;
  int m_scale = 1000;
  int m_widest = kMaxScale;
  int m_mm_per_tex = 0;
  int m_px_per_tex = kTilePx;
};

}  // namespace data_draw
