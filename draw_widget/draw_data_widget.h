#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <QImage>
#include <QOpenGLWidget>
#include <QSize>

#include "data_draw/draw_position.h"
#include "draw_widget/draw_widget_mouse_events.h"
#include "draw_widget/error_reporter.h"
#include "draw_widget/frame_passes.h"
#include "draw_widget/view_env.h"

class Data;
class QMenu;
class QOpenGLExtraFunctions;
struct DrawParameters;

namespace areas {
class Calc;
}
namespace data {
class ChannelKeys;
class PathQuery;
struct ProcessingParam;
}  // namespace data
namespace shifts {
class Values;
}

namespace draw_widget {
class DrawDataSelectRect;
class DrawNotebook;
class Drawer;
struct Params;
class TileRetry;
}  // namespace draw_widget

// The OpenGL view of the open recording: horizontal bands of channels drawn from cached tiles,
// the path coordinate on the central line, notebook marks and the selection rectangle on top.
// It owns its position model, its paint parameters, the selection, the notebook marks and, while
// its OpenGL context exists, the GL painter. It reports the cursor, its scale, its visible range
// and notebook requests by signals, offers paging and zoom, and renders off-screen images.
//
// Pixels: the view works in device pixels (widget size times the device-pixel ratio): the
// position model, the band layout, tiles, marks, the selection and the cursor record's x and y.
// Mouse positions are turned into device pixels as they arrive.
//
// Failures: set-up errors of the context and errors while painting (a tile, the path
// coordinates, the selection description) are caught per stage and written on the standard
// error stream once per distinct message; the view goes on drawing what it can.
//
// What it needs of its surroundings (gestures, script manager, screen width, the figures of its
// repaints) comes through SetEnv; the main window's form builds the view with its parent alone,
// so the owner hands the ViewEnv in right after building it. Until then the view uses the ViewEnv
// defaults.
//
// The recording is not owned and must be handed back (SetData(nullptr)) before it is destroyed.
// GUI thread only.
class DrawDataWidget : public QOpenGLWidget
{
  Q_OBJECT

public:
  // The cursor record.
  struct LastPos
  {
    int x = 0;                   // last mouse column, device pixels
    int y = 0;                   // last mouse row, device pixels
    std::optional<size_t> area;  // band under y; empty outside every band
    double mm = 0.0;             // coordinate under x, drag offset included
  };

  enum EAction
  {
    PageNext = 0,
    PagePrev = 1,
    ZoomIn = 2,
    ZoomOut = 3,
  };

  explicit DrawDataWidget(QWidget* parent = nullptr);
  ~DrawDataWidget() override;

  // Takes the view's surroundings: the forms that hold a view (the main window's, the lens
  // window's) build it with its parent alone, so its owner hands them in here. Call it once,
  // right after building the view and before it is shown or given a recording: the position
  // model starts afresh on the env's screen width.
  void SetEnv(draw_widget::ViewEnv env);
  const draw_widget::ViewEnv& env() const { return m_env; }

  // Attaches a recording (or detaches with null): empties the tile cache, the bands, the shifts
  // and the cursor record; the view then stands at the recording's first coordinate (0 without
  // a recording), and the next SetScale keeps it there. The scale is held to the widest the
  // recording allows (Data::widest_view_mm) from then on.
  void SetData(Data* data);
  // Replaces each part given (null keeps it), then re-reads the cursor and repaints.
  void SetParams(const areas::Calc* areas, const DrawParameters* params,
                 const shifts::Values* shifts, const data::ChannelKeys* visible);
  void SetHidedChannels(const data::ChannelKeys& keys);
  // Threshold := value - 1.
  void SetAmplFilter(int value);
  void SetDataProcessingMode(int mode);
  void UpdateNotebook();
  // Renders the recording at `coord` and `scale` (at most the widest the recording allows) into an
  // image of `size` (device pixels), with the view's parameters and its tile cache, and the
  // notebook marks. It never waits for a block: what is not cached is grey (asked for, without
  // waiting, for a later picture), and the view's own frames are left as they were
  // (Drawer::PaintPreview). A null image when the view's context was never created or the size
  // is empty.
  QImage DrawOffscreen(QSize size, int coord, int scale);

  const LastPos& GetLastPos() const { return m_last_pos; }
  const DrawParameters& GetDrawParams() const;
  const shifts::Values& GetShifts() const;
  const areas::Calc& GetAreas() const;
  const data::ProcessingParam& GetProcessingParam() const;
  const draw_widget::Params& GetWidgetParams() const { return *m_params; }
  // Coordinates (mm) at the left and the right edge.
  std::pair<double, double> GetCoords() const;
  int GetScale() const { return m_position.GetScale(); }
  QSize getResolution() const;

  // The context menu for a point (device pixels): "Remove Note Record" over a notebook mark,
  // "Add Note Record" while the cursor is in a band with channels; null when it has no entry. The
  // caller is its one owner: the menu has no Qt parent.
  std::unique_ptr<QMenu> CreateContextMenu(const QPoint& pt);

  // Which passes a frame leaves out (all that it can by default); the frames are the same to the
  // byte either way.
  void SetFramePasses(const draw_widget::FramePasses& passes);
  const draw_widget::FramePasses& frame_passes() const { return m_passes; }

  const data_draw::DrawPosition& position() const { return m_position; }
  // The recording it draws; null when none is attached.
  Data* recording() const { return m_data; }
  // The path coordinates of the view's edges, asked of the server without waiting.
  const data::PathQuery& path_query() const { return *m_paths; }
  // The server answers again: the edges' path coordinates are asked again, from the event loop,
  // when their request failed.
  void ServerAnswersAgain();
  const draw_widget::DrawNotebook& notebook() const { return *m_notebook; }
  const draw_widget::DrawDataSelectRect& selection() const { return *m_select; }
  // The GL painter; null before initializeGL, after the context is gone or when set-up failed.
  const draw_widget::Drawer* drawer() const { return m_drawer.get(); }
  // Repaints the view by itself while a shown tile lacks blocks (draw_widget::TileRetry): tiles
  // left grey by an outage come back when the server answers again.
  draw_widget::TileRetry& tile_retry() { return *m_retry; }

public slots:
  // New scale (mm across the primary screen), around the left anchor; clamped to 10..1000000 and
  // to the widest the recording allows.
  void SetScale(int scale);
  // Centres the view on the coordinate.
  void SetCoord(int coord);
  void Action(EAction action);

signals:
  void cursor_position(size_t area_num, int mm, int delay);
  void scale_changed(int scale_mm);
  void border_coord_changed(double coord_min, double coord_max);
  void on_edit_note_rec(int id);
  void on_add_note_rec(size_t area, int mm);
  void on_remove_note_rec(int id);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

  // Recomputes the cursor record from x and y; emits cursor_position when it lies in a band.
  virtual void update_last_pos();
  // Called after the tiles and the path coordinate are drawn, with the device size.
  virtual void post_draw(QSize size);
  // Builds the GL painter; may throw. A seam for subclasses and tests.
  virtual std::unique_ptr<draw_widget::Drawer> make_drawer(QOpenGLExtraFunctions& gl);

  data_draw::DrawPosition& position_model() { return m_position; }
  draw_widget::Params& params() { return *m_params; }
  Data* data() const { return m_data; }
  LastPos& last_pos() { return m_last_pos; }

private slots:
  void cleanupGL();
  void showContextMenu(const QPoint& pos);

private:
  void update_border_coords();
  void fill_background();
  std::unique_ptr<QMouseEvent> to_device(const QMouseEvent* event) const;
  int ratio() const;
  void listen_to_scale();
  // Takes the answer of path request `request` and repaints when it is for the view's edges.
  void on_path_answer(uint64_t request);

  draw_widget::ViewEnv m_env;
  data_draw::DrawPosition m_position;
  std::unique_ptr<draw_widget::Params> m_params;
  Data* m_data = nullptr;
  LastPos m_last_pos;
  std::unique_ptr<draw_widget::DrawDataSelectRect> m_select;
  draw_widget::MouseEvents m_mouse;
  std::unique_ptr<draw_widget::Drawer> m_drawer;
  std::unique_ptr<draw_widget::DrawNotebook> m_notebook;
  draw_widget::ErrorReporter m_errors;
  std::unique_ptr<draw_widget::TileRetry> m_retry;
  draw_widget::FramePasses m_passes;
  // The coordinate SetData put the view at, kept by the first SetScale after it.
  std::optional<int> m_opening_coord;
  // The next paint (one the view asked for by itself, draw_widget::TileRetry) draws what has
  // come of the blocks on their way, waiting for none.
  bool m_paint_without_waiting = false;
  // The next paint is for blocks that came: a tile that lacked blocks is built again only when
  // one of them is there now.
  bool m_paint_for_arrivals = false;
  // Last: its request ends before anything it posts to goes.
  std::unique_ptr<data::PathQuery> m_paths;
};
