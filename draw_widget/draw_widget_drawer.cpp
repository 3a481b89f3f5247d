#include "draw_widget/draw_widget_drawer.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QOpenGLExtraFunctions>
#include <QRegion>

#include <fmt/format.h>

#include "areas/area_draw.h"
#include "data/data.h"
#include "data_draw/data_texture_hash.h"
#include "data_draw/data_texture_pos.h"
#include "data_draw/draw_position.h"
#include "data_draw/draw_request.h"
#include "draw_widget/draw_data_widget_param.h"
#include "openGL_primitives/texture.h"
#include "utils/guarded.h"

namespace draw_widget {

Drawer::Drawer(QOpenGLExtraFunctions& gl) : m_gl(gl), m_builder(gl), m_copy(gl), m_text(gl, true)
{
  GLint units = 0;
  m_gl.glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &units);
  if (units == 0)
    throw std::runtime_error(
        "Your graphics cards does not support texture lookups in the vertex shader!");
}

Drawer::~Drawer()
{
  m_cache.clear();
}

void Drawer::ClearCache()
{
  // The tiles shown last lend their storage to the first tiles of the next recording: a fresh
  // texture costs the software renderer a clear of memory it first has to fault in.
  for (auto& texture : m_cache.take_all())
    m_builder.KeepSpare(std::move(texture));
  m_partial.clear();
  m_builder.Clear();
}

void Drawer::Prepare(const DrawParameters& params, int height, unsigned fbo)
{
  try {
    m_builder.Prepare(params, QSize(data_draw::DataTexturePos::kTilePx, height), fbo);
  } catch (const std::exception&) {
    // Left to the first frame, which builds the drawer again and reports the failure.
    m_builder.Clear();
  }
}

std::shared_ptr<openGL_primitives::Texture>
Drawer::get_texture(Data& data, const data_draw::DrawRequest& request, unsigned fbo,
                    const data_draw::TexturePlacement* next_tile)
{
  const data_draw::DataTextureHash hash(request);
  auto texture = m_cache.get(hash);
  if (!texture && m_keep_unchanged) {
    // Drawn without some blocks last time: as it was, unless one of them has come since.
    if (const auto it = m_partial.find(hash); it != m_partial.end()) {
      const auto& missing = it->second.missing;
      if (std::none_of(missing.begin(), missing.end(),
                       [&data](int32_t start) { return data.block_cached(start); })) {
        ++m_incomplete;
        m_partial_next.insert(*it);
        return it->second.texture;
      }
    }
  }
  if (!texture) {
    // The next tile's request is made only here, on a miss: a frame of cached tiles copies none.
    std::optional<data_draw::DrawRequest> next;
    if (next_tile) {
      next = request;
      place(*next, *next_tile);
      // A next tile that is cached needs no blocks.
      if (m_cache.get(data_draw::DataTextureHash(*next)))
        next.reset();
    }
    // The tile that a full cache drops for the new one lends its texture to it.
    texture = m_builder.Draw(data, request, fbo, m_cache.evict_if_full(), next ? &*next : nullptr);
    if (texture) {
      ++m_built;
      if (m_builder.last_complete()) {
        m_cache.put(hash, texture);
      } else {
        ++m_incomplete;
        m_partial_next[hash] = Partial{texture, m_builder.last_missing()};
      }
    }
  }
  return texture;
}

void Drawer::Paint(Data& data, QSize size, const data_draw::DrawPosition& position,
                   const Params& params, unsigned fbo, const FramePasses& passes)
{
  const auto format = passes.rgba_tiles ? openGL_primitives::Texture::Format::rgba
                                        : openGL_primitives::Texture::Format::rgb;
  if (m_builder.tile_format() != format) {
    // Tiles cached in the other format are built again in this one.
    m_cache.clear();
    m_partial.clear();
    m_builder.SetTileFormat(format);
  }
  m_builder.SetEchoDrawing(passes.echoes);
  // The tiles of the frame wait for their blocks within one budget.
  const Data::BlockWait wait(data, m_wait_for_blocks);
  const QRect frame(QPoint(0, 0), size);
  // What no tile covers shows mid grey. Cleared before the tiles, the grey would be a whole pass
  // over pixels that the tiles then cover again.
  QRegion gaps;
  if (passes.clear_gaps_only)
    gaps = frame;
  else
    clear_grey(frame);

  m_incomplete = 0;
  m_partial_next.clear();
  std::exception_ptr failure;
  // The first failure met (a tile, or the set-up of the requests) is passed on after every tile
  // that can be drawn is drawn and the gaps are grey.
  const auto keep_first = [&failure](const std::exception&) {
    if (!failure)
      failure = std::current_exception();
  };
  utils::guarded_with(keep_first, [&] {
    const auto tiles = position.GetPositions();
    const bool greater_below = params.draw_params.delays_greater_below != 0;
    areas::Draw snapshot;
    params.areas.GetDraw(greater_below, snapshot);

    data_draw::DrawRequest request;
    request.draw = &snapshot;
    request.params = &params.draw_params;
    request.shifts = &params.shifts;
    request.visible = params.GetVisibleKeys();
    request.processing = &params.processing;
    request.orientation = data.orientation() == data::eBoiler ? 1 : 0;

    // The block cache keeps the blocks of the whole view, so that building its tiles again (a
    // setting changed, the tile cache emptied) asks for none of them.
    long long view_from = 0;
    long long view_to = -1;
    for (const auto& tile : tiles) {
      long long margin = 0;
      place(request, tile);
      if (const auto span = data_draw::BuilderDataTexture::block_span(data, request, margin)) {
        view_from = view_to < view_from ? span->first : std::min(view_from, span->first);
        view_to = std::max(view_to, span->second);
      }
    }
    data.reserve_blocks(view_from, view_to);
    // All of them asked for at once: a tile's own lookup would ask for its blocks only when its
    // turn comes, a bounded number at a time, and a slow server would answer a new view as a
    // chain of round trips.
    if (view_from <= view_to)
      data.prefetch_blocks(view_from, view_to);

    for (size_t i = 0; i < tiles.size(); ++i) {
      const auto& tile = tiles[i];
      place(request, tile);
      const data_draw::TexturePlacement* next = i + 1 < tiles.size() ? &tiles[i + 1] : nullptr;
      // A tile that fails stays grey; the others are still drawn.
      utils::guarded_with(keep_first, [&] {
        if (const auto texture = get_texture(data, request, fbo, next)) {
          if (passes.blit_tiles && texture->resolution() == tile.rect.size())
            m_copy.Blit(*texture, tile.rect.topLeft(), size);
          else
            m_copy.Draw(size, texture->texture(), tile.rect);
          gaps -= tile.rect;
        }
      });
    }
  });
  // The tile builder has bound `fbo` again, also after a failure.
  for (const QRect& gap : gaps)
    clear_grey(gap);
  // Only the partial tiles of this frame are kept.
  m_partial.swap(m_partial_next);
  m_partial_next.clear();
  if (failure)
    std::rethrow_exception(failure);
}

void Drawer::PaintPreview(Data& data, QSize size, const data_draw::DrawPosition& position,
                          const Params& params, unsigned fbo, const FramePasses& passes)
{
  // What the view's frames keep is put back whatever the picture throws.
  struct Keep
  {
    Drawer& drawer;
    bool wait = std::exchange(drawer.m_wait_for_blocks, false);
    bool keep = std::exchange(drawer.m_keep_unchanged, false);
    size_t incomplete = drawer.m_incomplete;
    std::map<data_draw::DataTextureHash, Partial> partial = std::move(drawer.m_partial);
    ~Keep()
    {
      drawer.m_wait_for_blocks = wait;
      drawer.m_keep_unchanged = keep;
      drawer.m_incomplete = incomplete;
      drawer.m_partial = std::move(partial);
    }
  } keep{*this};
  m_partial.clear();
  Paint(data, size, position, params, fbo, passes);
}

bool Drawer::MissingBlockCame(const Data& data) const
{
  for (const auto& [hash, tile] : m_partial)
    for (const int32_t start : tile.missing)
      if (data.block_cached(start))
        return true;
  return false;
}

std::set<int32_t> Drawer::missing_blocks() const
{
  std::set<int32_t> missing;
  for (const auto& [hash, tile] : m_partial)
    missing.insert(tile.missing.begin(), tile.missing.end());
  return missing;
}

void Drawer::place(data_draw::DrawRequest& request, const data_draw::TexturePlacement& tile)
{
  request.mm_start = tile.mm_start;
  request.mm_length = tile.mm_length;
  request.size = QSize(tile.rect.width(), tile.rect.height());
}

void Drawer::clear_grey(const QRect& rect)
{
  m_gl.glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  m_gl.glEnable(GL_SCISSOR_TEST);
  m_gl.glScissor(rect.x(), rect.y(), rect.width(), rect.height());
  m_gl.glClear(GL_COLOR_BUFFER_BIT);
  m_gl.glDisable(GL_SCISSOR_TEST);
}

std::string Drawer::PathCoordText(const std::optional<quorvex_data_lib::PathCoord>& coord)
{
  if (!coord)
    return "---";
  return fmt::format("{} km {} m", coord->km, coord->mm / 1000);
}

void Drawer::DrawPathCoord(const Params& params, QSize size, const PathEnds& ends)
{
  const auto line = params.areas.GetCentralLine();
  if (!line)
    return;
  m_text.SetSize(QSize(8, 16));
  m_text.SetColor(params.draw_params.lines, QColor(0, 0, 0, 0));

  // One entry per coordinate asked for (Data::FinishPathCoords, PathQuery), so always two.
  const auto path = ends();
  const int y = (line->a + line->b) / 2;
  m_gl.glViewport(0, 0, size.width(), size.height());
  m_text.SetAlign(openGL_primitives::MessageDrawer::VCenter,
                  openGL_primitives::MessageDrawer::Start);
  m_text.Draw(size, QPoint(0, y), PathCoordText(path[0]));
  m_text.SetAlign(openGL_primitives::MessageDrawer::VCenter, openGL_primitives::MessageDrawer::End);
  m_text.Draw(size, QPoint(size.width(), y), PathCoordText(path[1]));
}

}  // namespace draw_widget
