#pragma once

#include "data_draw/data_texture_pos.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

namespace data_draw {

// One tile of a view: millimetres [mm_start, mm_start + mm_length) drawn over rect (Qt's inclusive
// corners, as wide as a tile and as high as the view).
struct TexturePlacement
{
  int mm_start;
  int mm_length;
  QRect rect;
};

// The horizontal model of a data view: the coordinate shown at the view's centre column, the scale
// (millimetres across the full width of the primary screen, DataTexturePos::kMinScale to
// kMaxScale, default 1000), the tiles that cover the view, and pan and scale drags. Every read
// during a drag includes the uncommitted drag offset. Plain arithmetic on the GUI thread.
//
// The screen width is read through the model's ScreenWidthSource: once at construction, and again
// by SetScale for its anchor columns. With no usable screen (none, or a width below 1) it falls
// back to kFallbackScreenPx.
class DrawPosition
{
public:
  using ScaleListener = std::function<void(int)>;
  // Width of the primary screen in device pixels, or a value below 1 when there is none.
  using ScreenWidthSource = std::function<int()>;
  static constexpr int kFallbackScreenPx = 1920;

  // `screen` empty: the primary screen's geometry width times its device-pixel ratio.
  explicit DrawPosition(ScreenWidthSource screen = {});

  // The screen width as the model uses it (fallback applied).
  int ScreenWidth() const;

  void SetScaleListener(ScaleListener listener) { m_scale_listener = std::move(listener); }
  void SetSize(const QSize& size) { m_size = size; }
  QSize GetSize() const { return m_size; }
  void SetCoord(double coord) { m_coord = coord; }
  // Without the drag offset.
  double GetCoord() const { return m_coord; }
  int GetScale() const { return m_pos.GetScale(); }
  const DataTexturePos& texture_pos() const { return m_pos; }

  // Changes the scale keeping the millimetre at `anchor` of the screen width in place. The view
  // moves by the scale actually reached (after clamping). The listener gets the clamped scale.
  void SetScale(int scale, WndAnchor anchor);
  // The widest scale the model may take (see DataTexturePos::SetWidestScale): a recording whose
  // blocks are short allows only the scales at which a view spans a bounded number of them. A
  // scale already wider is narrowed around the centre.
  void SetWidestScale(long long scale);
  // Moves by percent of the view width (negative: back).
  void Step(int percent);
  // Scale times percent / 100 (in) or times 100 / percent (out), around anchor.
  void Zoom(int percent, bool in, WndAnchor anchor);

  std::vector<TexturePlacement> GetPositions() const;
  double GetMM(WndAnchor anchor) const;
  double GetMM(int x) const;
  int GetPX(double mm) const;

  // Device pixels per logical pixel (1 or more). Points are in device pixels, but a gesture's
  // distance is the user's: a scale drag doubles the scale every 30 logical pixels at any ratio.
  void SetPixelRatio(int ratio) { m_ratio = ratio < 1 ? 1 : ratio; }

  // Drags: scale takes precedence over pan. Drag returns true when it moved a drag; EndDrag
  // returns true when the drag changed the coordinate.
  void StartDrag(const QPoint& p, bool pan, bool scale);
  bool Drag(const QPoint& p, bool pan, bool scale);
  bool EndDrag();

private:
  // Before m_pos, which the constructor sizes from it.
  ScreenWidthSource m_screen;
  DataTexturePos m_pos;
  QSize m_size{0, 0};
  int m_ratio = 1;
  double m_coord = 0;
  WndAnchor m_anchor = WndAnchor::Center();
  QPoint m_drag_start;
  bool m_dragging = false;
  QPoint m_scale_start;
  bool m_scaling = false;
  double m_offset = 0;
  int m_scale0 = 0;
  double m_mm0 = 0;
  ScaleListener m_scale_listener;
};

}  // namespace data_draw
