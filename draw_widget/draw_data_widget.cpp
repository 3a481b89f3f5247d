/*
 * Turns mouse input, new settings and arriving data blocks into changes of the position model and
 * the paint parameters, and draws the result with OpenGL. Most entry points change state and call
 * update(); the drawing happens later in paintGL, where the drawer paints tiles and path
 * coordinates and a QPainter adds marks and the selection. Changes of the visible range end in
 * update_border_coords, which re-lays the marks and tells the listeners. The drawer is tied to the
 * OpenGL context: initializeGL builds it, cleanupGL or the destructor frees it. Without it, or
 * without a recording, the background alone is painted.
 */
#include "draw_widget/draw_data_widget.h"

#include <cmath>
#include <stdexcept>

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPointer>

#include "data/data.h"
#include "data/path_query.h"
#include "draw_widget/draw_data_select_rect.h"
#include "draw_widget/draw_data_widget_param.h"
#include "draw_widget/draw_notebook.h"
#include "draw_widget/draw_widget_drawer.h"
#include "draw_widget/selection_rect_prepare.h"
#include "draw_widget/tile_retry.h"
#include "openGL_primitives/init_opengl_dbg_logger.h"
#include "utils/guarded.h"

namespace {

// Rounds to the nearest millimetre, halves away from zero: 2.5 gives 3 and -2.5 gives -3. A plain
// cast would cut toward zero.
int round_mm(double mm)
{
  return static_cast<int>(std::lround(mm));
}

// Makes the widget's context current for the scope of an operation and releases it after.
class CurrentContext
{
public:
  // Do not nest two of these: the inner destructor calls doneCurrent, which would leave the outer
  // scope without a current context.
  explicit CurrentContext(QOpenGLWidget& widget) : m_widget(widget) { m_widget.makeCurrent(); }
  ~CurrentContext() { m_widget.doneCurrent(); }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

private:
  QOpenGLWidget& m_widget;
};

}  // namespace

DrawDataWidget::DrawDataWidget(QWidget* parent)
    : QOpenGLWidget(parent), m_params(std::make_unique<draw_widget::Params>()),
      m_select(std::make_unique<draw_widget::DrawDataSelectRect>()),
      m_notebook(std::make_unique<draw_widget::DrawNotebook>()),
      m_paths(
          std::make_unique<data::PathQuery>([this](uint64_t request) { on_path_answer(request); }))
{
  // Moves must arrive with no button held, because mouseMoveEvent feeds the cursor record and the
  // notebook.
  setAttribute(Qt::WA_MouseTracking);
  setMouseTracking(true);
  SetFramePasses(m_passes);
  listen_to_scale();
  // These are addresses of the view's own members. SetEnv later assigns into the same objects
  // instead of replacing them, so the addresses stay valid.
  m_mouse.Init(m_select.get(), &m_position, &m_env);
  m_params->draw_params.background = palette().color(QPalette::Window);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &DrawDataWidget::showContextMenu);
  // The view draws again by itself without waiting for blocks: those it asks for again, or that
  // are still on their way, are drawn when they come.
  const auto repaint = [this] {
    m_paint_without_waiting = true;
    update();
  };
  // With no recording the first callback answers true, as there is no server to poll.
  m_retry = std::make_unique<draw_widget::TileRetry>(
      [this] { return !m_data || m_data->PollServer(); }, repaint);
  m_retry->SetArrivals(
      [this] {
        draw_widget::TileRetry::Arrivals arrivals;
        if (m_data) {
          // Arrived blocks are taken in before the two questions below, so both answers describe
          // the state after this look.
          m_data->take_arrived_blocks();
          // Whatever took them in: this look, a lookup of another reader (the status bar, the
          // lens, the preview) or a later tile of the last frame itself.
          arrivals.came = m_drawer && m_drawer->MissingBlockCame(*m_data);
          arrivals.waiting = m_data->blocks_on_the_way();
        }
        return arrivals;
      },
      [this] {
        // Only the tiles the blocks that came change are built again.
        m_paint_for_arrivals = true;
        m_paint_without_waiting = true;
        update();
      });
}

void DrawDataWidget::SetEnv(draw_widget::ViewEnv env)
{
  m_env = std::move(env);
  m_retry->SetIntervals(m_env.retry);
  // A fresh model has neither the scale listener nor the size, coordinate and scale of the former
  // one. The listener is therefore set again, or scale_changed would fall silent. m_env must
  // already hold the new values here.
  m_position = data_draw::DrawPosition(m_env.screen_width);
  listen_to_scale();
}

void DrawDataWidget::listen_to_scale()
{
  m_position.SetScaleListener([this](int scale) { emit scale_changed(scale); });
}

DrawDataWidget::~DrawDataWidget()
{
  // The context dies inside ~QOpenGLWidget, when this object is no longer a DrawDataWidget: its
  // clean-up signal must not reach cleanupGL then.
  if (QOpenGLContext* ctx = context())
    disconnect(ctx, nullptr, this, nullptr);
  // The drawer has to go while its context is current. Left to the member destructors, it would be
  // destroyed with no context made current for it.
  if (m_drawer) {
    CurrentContext current(*this);
    m_drawer.reset();
  }
}

// Whole factor of at least 1 between logical and device pixels: positions and sizes are multiplied
// by it, and paintGL divides the painter's scale by it.
int DrawDataWidget::ratio() const
{
  return std::max(1, devicePixelRatio());
}

// A widget of 800 x 600 at ratio 2 gives 1600 x 1200.
QSize DrawDataWidget::getResolution() const
{
  return QSize(width() * ratio(), height() * ratio());
}

const DrawParameters& DrawDataWidget::GetDrawParams() const
{
  return m_params->draw_params;
}

const shifts::Values& DrawDataWidget::GetShifts() const
{
  return m_params->shifts;
}

const areas::Calc& DrawDataWidget::GetAreas() const
{
  return m_params->areas;
}

const data::ProcessingParam& DrawDataWidget::GetProcessingParam() const
{
  return m_params->processing;
}

std::pair<double, double> DrawDataWidget::GetCoords() const
{
  return {m_position.GetMM(data_draw::WndAnchor::Left()),
          m_position.GetMM(data_draw::WndAnchor::Right())};
}

std::unique_ptr<draw_widget::Drawer> DrawDataWidget::make_drawer(QOpenGLExtraFunctions& gl)
{
  return std::make_unique<draw_widget::Drawer>(gl);
}

void DrawDataWidget::initializeGL()
{
  // Without a drawer the view paints its background only.
  m_drawer.reset();
  // A throw before the assignment of m_drawer leaves it null, so paintGL fills the background. A
  // throw from Prepare comes after it, so the drawer stays and is used for painting.
  utils::guarded_with(m_errors.At("DrawDataWidget::initializeGL"), [&] {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx || !ctx->isValid())
      throw std::runtime_error("Failed to get OpenGL context");
    // initializeGL can run more than once; the unique connection keeps cleanupGL from being called
    // twice for one context.
    connect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &DrawDataWidget::cleanupGL,
            Qt::UniqueConnection);
    QOpenGLExtraFunctions* gl = ctx->extraFunctions();
    if (!gl)
      throw std::runtime_error("Failed to get OpenGL functions");
    openGL_primitives::init_opengl_dbg_logger(this);
    qDebug() << "Renderer:" << reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER));
    m_drawer = make_drawer(*gl);
    // Here, when the view is first shown, rather than in the first frame of a recording, whose
    // wait for its blocks it would lengthen.
    m_drawer->Prepare(m_params->draw_params, getResolution().height(), defaultFramebufferObject());
  });
}

// Runs on the context's aboutToBeDestroyed signal, while the context can still be made current.
// The drawer is reset inside that scope, and paintGL copes with the null pointer until
// initializeGL runs again.
void DrawDataWidget::cleanupGL()
{
  CurrentContext current(*this);
  m_drawer.reset();
}

void DrawDataWidget::resizeGL(int, int)
{
  // The size arguments are ignored in favour of device pixels. The position model gets its size
  // first, because update_border_coords reads the edge coordinates from it.
  const QSize size = getResolution();
  m_position.SetSize(size);
  m_params->areas.SetHeight(0, size.height());
  update_border_coords();
}

void DrawDataWidget::fill_background()
{
  // Clears whatever framebuffer is bound: the widget's own in paintGL, the off-screen one in
  // DrawOffscreen.
  QOpenGLContext* ctx = QOpenGLContext::currentContext();
  if (!ctx)
    return;
  const QColor& bg = m_params->draw_params.background;
  ctx->functions()->glClearColor(static_cast<float>(bg.redF()), static_cast<float>(bg.greenF()),
                                 static_cast<float>(bg.blueF()), 1.0f);
  ctx->functions()->glClear(GL_COLOR_BUFFER_BIT);
}

void DrawDataWidget::paintGL()
{
  const QSize size = getResolution();
  if (!m_data || !m_drawer) {
    fill_background();
    return;
  }
  // Both flags serve a single frame. They are handed over and reset before painting starts, so the
  // next ordinary update waits for blocks and treats its tiles as usual, even if this paint
  // throws.
  m_drawer->SetWaitForBlocks(!m_paint_without_waiting);
  m_drawer->SetKeepUnchangedTiles(m_paint_for_arrivals);
  m_paint_without_waiting = false;
  m_paint_for_arrivals = false;
  utils::guarded_with(m_errors.At("DrawDataWidget::Paint"), [&] {
    m_drawer->Paint(*m_data, size, m_position, *m_params, defaultFramebufferObject(), m_passes);
  });
  m_retry->Painted(m_drawer->incomplete() > 0, m_data->blocks_on_the_way());
  // A block that a tile of this frame lacked may have come while a later tile was built: it is
  // drawn within the gather interval like any other.
  if (m_drawer->MissingBlockCame(*m_data))
    m_retry->BlocksCame();
  // Guarded apart from the tiles, so a failure in one stage does not keep the later ones from
  // running.
  utils::guarded_with(m_errors.At("DrawDataWidget::DrawPathCoord"), [&] {
    m_drawer->DrawPathCoord(*m_params, size, [&] {
      const auto [left, right] = GetCoords();
      // Asked of the server without waiting: "---" until the answer comes, drawn then.
      const auto ends = m_paths->Get(*m_data, {round_mm(left), round_mm(right)});
      // Two default answers, one per edge, stand in while the real ones are not there;
      // on_path_answer schedules the repaint that picks those up.
      return ends ? *ends : data::PathQuery::Answers(2);
    });
  });
  // Called before the early return below, so an override runs even in frames that need no painter.
  post_draw(size);

  // A painter over the widget costs a pass of its own; most frames have nothing for it.
  if (m_passes.painter_when_needed && m_notebook->marks().empty() && !m_select->active())
    return;
  QPainter painter(this);
  // The empty native block lets the painter restore its own OpenGL state after the direct GL calls
  // made above.
  painter.beginNativePainting();
  painter.endNativePainting();
  // Marks and the selection are kept in device pixels; the painter works in logical ones.
  if (ratio() != 1)
    painter.scale(1.0 / ratio(), 1.0 / ratio());
  m_notebook->Draw(size, painter);
  const draw_widget::SelectionRectPrepare prepare(*m_data, m_position, *m_params, m_env.Scripts());
  // Selection errors reach the reporter in two ways: as exceptions caught by this guard, and as
  // the text in prepare.error(), read once Draw has run.
  utils::guarded_with(m_errors.At("DrawDataWidget::Selection"),
                      [&] { m_select->Draw(painter, prepare); });
  if (!prepare.error().empty())
    m_errors.Report("DrawDataWidget::Selection", prepare.error());
}

void DrawDataWidget::post_draw(QSize) {}

void DrawDataWidget::SetFramePasses(const draw_widget::FramePasses& passes)
{
  m_passes = passes;
  // Every frame paints every pixel (the tiles and the grey between them, or the background), so
  // nothing needs the framebuffer cleared before it.
  setUpdateBehavior(m_passes.keep_framebuffer ? PartialUpdate : NoPartialUpdate);
  update();
}

void DrawDataWidget::update_last_pos()
{
  int delay = 0;
  m_last_pos.area = m_params->AreaAt(m_last_pos.y, &delay);
  // The coordinate is refreshed even outside the bands, but the signal is emitted only inside one,
  // so listeners hear nothing when the cursor leaves them.
  m_last_pos.mm = m_position.GetMM(m_last_pos.x);
  if (m_last_pos.area)
    emit cursor_position(*m_last_pos.area, round_mm(m_last_pos.mm), delay);
}

// Call it after m_position has its new value: the marks, the repaint and the signal all rest on
// the edges read here.
void DrawDataWidget::update_border_coords()
{
  const auto coords = GetCoords();
  m_notebook->UpdateCoords(getResolution(), coords, m_params->areas.GetCentralLine());
  update();
  emit border_coord_changed(coords.first, coords.second);
}

void DrawDataWidget::on_path_answer(uint64_t request)
{
  utils::guarded_with(m_errors.At("DrawDataWidget::DrawPathCoord"), [&] {
    // Take decides whether the answer still concerns the edges. The repaint then fetches it
    // through Get in paintGL.
    if (m_data && m_paths->Take(*m_data, request))
      update();
  });
}

void DrawDataWidget::ServerAnswersAgain()
{
  // Called while the client takes an answer, maybe the path request's own.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // m_data is tested when the queued call runs, since the recording may have been detached
        // after posting. Qt drops the call if the view is destroyed first.
        utils::guarded_with(m_errors.At("DrawDataWidget::DrawPathCoord"), [&] {
          if (m_data)
            m_paths->Retry(*m_data);
        });
      },
      Qt::QueuedConnection);
}

void DrawDataWidget::SetData(Data* data)
{
  // Path requests of the former recording are dropped before the pointer changes, so their answers
  // are not taken for the new one.
  m_paths->Reset();
  if (m_drawer) {
    CurrentContext current(*this);
    m_drawer->ClearCache();
  }
  m_notebook->SetData(data);
  // The former recording must lose its listener while m_data still points to it. Attaching the
  // same recording again skips this, as the listener is set anew below.
  if (m_data && m_data != data)
    m_data->SetBlockListener(this, nullptr);
  m_data = data;
  m_retry->Stop();
  if (m_data) {
    // News of blocks comes on this thread; the recording may outlive the view.
    m_data->SetBlockListener(this, [view = QPointer<DrawDataWidget>(this)] {
      if (view)
        view->m_retry->BlocksCame();
    });
  }
  m_params->areas.Clear();
  m_params->shifts.clear();
  m_last_pos = LastPos{};

  int first = 0;
  m_opening_coord.reset();
  if (m_data) {
    // If coords() throws, first stays 0 and the view opens there, with 0 also kept as the opening
    // coordinate.
    utils::guarded_with(m_errors.At("DrawDataWidget::SetData"),
                        [&] { first = m_data->coords().first; });
    m_opening_coord = first;
  }
  m_position.SetCoord(first);
  // However short the recording's blocks, a frame asks for a bounded number of them.
  m_position.SetWidestScale(m_data ? m_data->widest_view_mm()
                                   : data_draw::DataTexturePos::kMaxScale);
  update_border_coords();
}

void DrawDataWidget::SetParams(const areas::Calc* areas, const DrawParameters* params,
                               const shifts::Values* shifts, const data::ChannelKeys* visible)
{
  if (params)
    m_params->draw_params = *params;
  if (areas) {
    m_params->areas = *areas;
    // The given layout may have been made for another height, so the copy is laid out again over
    // this view's device pixels.
    m_params->areas.SetHeight(0, getResolution().height());
    m_notebook->UpdateCoords(getResolution(), GetCoords(), m_params->areas.GetCentralLine());
    update();
  }
  if (shifts)
    m_params->shifts = *shifts;
  if (visible)
    m_params->visible_keys = *visible;
  // New bands can put another one under a resting cursor, so the record is recomputed after the
  // areas are replaced.
  update_last_pos();
  update();
}

void DrawDataWidget::SetHidedChannels(const data::ChannelKeys& keys)
{
  m_params->hidden_keys = keys;
  update();
}

void DrawDataWidget::SetAmplFilter(int value)
{
  // A value of 1 gives threshold 0, and 0 gives -1.
  m_params->processing.threshold = value - 1;
  update();
}

void DrawDataWidget::SetDataProcessingMode(int mode)
{
  m_params->processing.mode = mode;
  update();
}

void DrawDataWidget::UpdateNotebook()
{
  m_notebook->UpdateCoords(getResolution(), GetCoords(), m_params->areas.GetCentralLine());
  update();
}

void DrawDataWidget::SetScale(int scale)
{
  m_position.SetScale(scale, data_draw::WndAnchor::Left());
  // The left-anchored change would move a freshly opened recording away from its start.
  if (m_opening_coord)
    m_position.SetCoord(*m_opening_coord);
  // Used up by one call: a second scale change keeps the left edge instead of returning to the
  // start.
  m_opening_coord.reset();
  update_last_pos();
  update_border_coords();
}

void DrawDataWidget::SetCoord(int coord)
{
  // An explicit coordinate replaces the opening one; otherwise the next SetScale would jump back
  // to the recording's start.
  m_opening_coord.reset();
  m_position.SetCoord(coord);
  // The view is now centred on the coordinate, so the cursor column moves to the middle: 800 in a
  // view 1600 wide. The row stays as it was.
  m_last_pos.x = getResolution().width() / 2;
  update_last_pos();
  update_border_coords();
}

void DrawDataWidget::Action(EAction action)
{
  switch (action) {
  case PageNext:
    m_position.Step(60);
    break;
  case PagePrev:
    m_position.Step(-60);
    break;
  case ZoomIn:
    m_position.Zoom(60, true, data_draw::WndAnchor::Center());
    break;
  case ZoomOut:
    m_position.Zoom(60, false, data_draw::WndAnchor::Center());
    break;
  default:
    // An unknown action leaves before the opening coordinate is dropped and before anything is
    // emitted.
    return;
  }
  m_opening_coord.reset();
  update_last_pos();
  update_border_coords();
}

// Scales the local position alone: (10.5, 20) at ratio 2 becomes (21, 40), while window and screen
// positions stay logical. Accepting or ignoring the copy does not affect the original event.
std::unique_ptr<QMouseEvent> DrawDataWidget::to_device(const QMouseEvent* event) const
{
  return std::make_unique<QMouseEvent>(event->type(), event->localPos() * ratio(),
                                       event->windowPos(), event->screenPos(), event->button(),
                                       event->buttons(), event->modifiers());
}

void DrawDataWidget::mousePressEvent(QMouseEvent* event)
{
  // The window may have moved to a screen of another ratio since the last gesture.
  m_position.SetPixelRatio(ratio());
  const auto device = to_device(event);
  m_mouse.mousePressEvent(device.get());
}

void DrawDataWidget::mouseMoveEvent(QMouseEvent* event)
{
  const auto device = to_device(event);
  if (m_mouse.mouseMoveEvent(device.get())) {
    m_opening_coord.reset();
    update_border_coords();
  }
  const QPoint pos = device->localPos().toPoint();
  m_notebook->mouseMoveEvent(this, pos);
  // Holding Ctrl freezes the cursor record, while dragging, selecting and the notebook have
  // already received the move.
  if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
    return;
  m_last_pos.x = pos.x();
  m_last_pos.y = pos.y();
  update_last_pos();
}

void DrawDataWidget::mouseReleaseEvent(QMouseEvent* event)
{
  const auto device = to_device(event);
  m_mouse.mouseReleaseEvent(device.get());
  // Repaints unconditionally, so a selection ended by this release disappears from the view.
  update();
}

void DrawDataWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  const QPoint pos = (event->localPos() * ratio()).toPoint();
  if (const auto* rec = m_notebook->pt2crecord(pos))
    emit on_edit_note_rec(rec->id);
}

std::unique_ptr<QMenu> DrawDataWidget::CreateContextMenu(const QPoint& pt)
{
  auto menu = std::make_unique<QMenu>();
  if (const auto* rec = m_notebook->pt2crecord(pt)) {
    // The id is copied because the record may be gone from the notebook by the time the entry is
    // chosen.
    const int id = rec->id;
    connect(menu->addAction(tr("Remove Note Record")), &QAction::triggered, this,
            [this, id] { emit on_remove_note_rec(id); });
  }
  // This entry uses the cursor record, not `pt`. Band and coordinate are copied, so later cursor
  // changes do not alter what the entry adds.
  if (m_last_pos.area && !m_params->areas.GetKeys(*m_last_pos.area).empty()) {
    const size_t area = *m_last_pos.area;
    const int mm = round_mm(m_last_pos.mm);
    connect(menu->addAction(tr("Add Note Record")), &QAction::triggered, this,
            [this, area, mm] { emit on_add_note_rec(area, mm); });
  }
  if (menu->actions().isEmpty())
    return nullptr;
  return menu;
}

void DrawDataWidget::showContextMenu(const QPoint&)
{
  // The hit test needs device pixels relative to the view, whereas exec takes the global logical
  // position. exec blocks until the menu closes, and the menu is destroyed after that.
  const QPoint pt = mapFromGlobal(QCursor::pos()) * ratio();
  if (auto menu = CreateContextMenu(pt))
    menu->exec(QCursor::pos());
}

QImage DrawDataWidget::DrawOffscreen(QSize size, int coord, int scale)
{
  if (size.isEmpty() || !context() || !context()->isValid())
    return {};

  // Its destructor releases the context on the early return below as well as at the end.
  CurrentContext current(*this);
  QOffscreenSurface surface;
  surface.setFormat(context()->format());
  surface.create();
  if (!context()->makeCurrent(&surface))
    return {};

  QImage image;
  {
    QOpenGLFramebufferObject fbo(size, GL_TEXTURE_2D);
    fbo.bind();

    // A separate model without a scale listener: the view on screen does not move and
    // scale_changed is not emitted.
    data_draw::DrawPosition position(m_env.screen_width);
    position.SetSize(size);
    position.SetCoord(coord);
    if (m_data)
      position.SetWidestScale(m_data->widest_view_mm());
    // Anchored at the centre, unlike the view's own SetScale, so that `coord` stays in the middle.
    // The widest scale is set beforehand so that it limits this call.
    position.SetScale(scale, data_draw::WndAnchor::Center());

    // Works on a copy, because the bands are laid out over the image height and the view's layout
    // must stay as it is.
    draw_widget::Params params = *m_params;
    params.areas.SetHeight(0, size.height());

    if (m_data && m_drawer) {
      utils::guarded_with(m_errors.At("DrawDataWidget::DrawOffscreen"), [&] {
        m_drawer->PaintPreview(*m_data, size, position, params, fbo.handle(), m_passes);
      });
    } else {
      fill_background();
    }
    fbo.release();
    image = fbo.toImage();

    if (m_data) {
      // A notebook of its own keeps the mark positions of the view untouched. The image is already
      // in device pixels, so its painter needs no scaling by the ratio.
      draw_widget::DrawNotebook marks;
      marks.SetData(m_data);
      marks.UpdateCoords(size,
                         {position.GetMM(data_draw::WndAnchor::Left()),
                          position.GetMM(data_draw::WndAnchor::Right())},
                         params.areas.GetCentralLine());
      QPainter painter(&image);
      marks.Draw(size, painter);
    }
  }
  return image;
}
