#pragma once

#include <map>
#include <vector>

#include "data_draw/data_texture_hash.h"
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QRect>
#include <QSize>

#include "data_draw/builder_data_texture.h"
#include "data_draw/data_texture_cache.h"
#include "data_draw/draw_position.h"
#include "draw_widget/frame_passes.h"
#include "openGL_primitives/copy_texture.h"
#include "openGL_primitives/message_drawer.h"
#include "quorvex_data_lib/records.h"

class Data;
class QOpenGLExtraFunctions;

namespace data_draw {
class DrawPosition;
struct DrawRequest;
}  // namespace data_draw

namespace openGL_primitives {
class Texture;
}

namespace draw_widget {

struct Params;

// The OpenGL painter of a data view: the tile builder, the tile cache, the texture copier and the
// text drawer. Exists only while the view's context exists; every call, construction and
// destruction included, needs that context current. GUI thread only.
class Drawer
{
public:
  // Throws std::runtime_error "Your graphics cards does not support texture lookups in the
  // vertex shader!" when the context has no vertex texture units.
  explicit Drawer(QOpenGLExtraFunctions& gl);
  ~Drawer();
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  // Copies one tile per tile of the position model, from the cache or newly built, into the
  // framebuffer `fbo` (device pixels, `size`), and mid grey wherever no tile was drawn: every
  // pixel of the frame is painted. A tile that cannot be had is left grey and the others are still
  // drawn; the first failure met (the data layer, the builder's set-up) is thrown after the last
  // tile. `passes` says which passes may be left out (draw_widget::FramePasses).
  // Every block of the view that is neither cached nor on its way is asked for first, all at
  // once (Data::prefetch_blocks); the frame then waits for them within the recording's one short
  // budget (Data::set_block_wait, Data::BlockWait), and what has not come by then is drawn
  // missing and comes later.
  void Paint(Data& data, QSize size, const data_draw::DrawPosition& position, const Params& params,
             unsigned fbo, const FramePasses& passes = {});
  // The same for a picture off the view (the position slider's preview): it waits for no block,
  // draws what is cached and grey for the rest (the blocks it lacks are asked for without
  // waiting, so that a later picture of the place has them), and leaves what the view's own
  // frames keep (incomplete, the tiles drawn without some blocks) as the view's last frame left
  // it.
  void PaintPreview(Data& data, QSize size, const data_draw::DrawPosition& position,
                    const Params& params, unsigned fbo, const FramePasses& passes = {});
  // Whether the next frames wait for blocks on their way (true at first); a frame the view draws
  // again by itself (blocks came, or are asked for again) waits for none.
  void SetWaitForBlocks(bool wait) { m_wait_for_blocks = wait; }
  // Whether the next frames show a tile drawn without some blocks again as it was, unless one of
  // those blocks is cached now (false at first: such a tile is built again, asking for its
  // blocks). A frame drawn because blocks came builds again only the tiles they change.
  void SetKeepUnchangedTiles(bool keep) { m_keep_unchanged = keep; }

  // The path coordinates of the view's two edges, left then right; empty where none is known.
  using PathEnds = std::function<std::vector<std::optional<quorvex_data_lib::PathCoord>>()>;
  // Writes the path coordinates `ends` gives at both ends of the central line: "<km> km <m> m",
  // or "---" where it has none. Nothing, and `ends` is not asked, without a central line. What
  // `ends` throws is thrown.
  void DrawPathCoord(const Params& params, QSize size, const PathEnds& ends);

  // Empties the tile cache and resets the tile builder; the most recent tiles' textures are kept
  // for the next tiles of their size (BuilderDataTexture::KeepSpare).
  void ClearCache();
  // Readies the tile builder before the first recording (BuilderDataTexture::Prepare) for tiles
  // `height` pixels high, so that the first frame of the first recording does not pay for it. A
  // failure is not thrown: the first frame meets it again and reports it.
  void Prepare(const DrawParameters& params, int height, unsigned fbo);
  // The tile builder (read only: tests).
  const data_draw::BuilderDataTexture& builder() const { return m_builder; }

  // The cached tile of the request, or a newly built one; null when the builder produced none.
  // A new tile is cached only when it holds all its data: one that missed blocks the server could
  // not deliver is shown but built again next time (kept for the next frame, which shows it as it
  // was while none of those blocks came, with SetKeepUnchangedTiles). When the cache is full, its
  // least recent tile is dropped before the build and its texture is used again for the new tile
  // (BuilderDataTexture::Draw). The blocks of `next_tile`, the tile built after this one, are
  // asked for while this one draws, unless it is cached.
  std::shared_ptr<openGL_primitives::Texture>
  get_texture(Data& data, const data_draw::DrawRequest& request, unsigned fbo,
              const data_draw::TexturePlacement* next_tile = nullptr);

  // The text written for one edge.
  static std::string PathCoordText(const std::optional<quorvex_data_lib::PathCoord>& coord);

  // Tiles built since construction (cache misses that produced a texture).
  size_t built() const { return m_built; }
  // Tiles of the last Paint that were built without some of their blocks (shown, not cached).
  size_t incomplete() const { return m_incomplete; }
  // Whether a block that a tile of the last Paint lacked is cached now, whoever asked for it or
  // took it in: that tile would be drawn differently. Asks nothing.
  bool MissingBlockCame(const Data& data) const;
  // The starts of the blocks the tiles of the last Paint lacked, each once.
  std::set<int32_t> missing_blocks() const;
  // The tile cache (read only: tests and benchmarks).
  const data_draw::DataTextureCache& cache() const { return m_cache; }

private:
  // Clears the rectangle (GL rows, from the bottom) of the bound framebuffer to mid grey.
  void clear_grey(const QRect& rect);
  // Points `request` at one tile of the view: its stretch and its size in pixels.
  static void place(data_draw::DrawRequest& request, const data_draw::TexturePlacement& tile);

  QOpenGLExtraFunctions& m_gl;
  data_draw::BuilderDataTexture m_builder;
  data_draw::DataTextureCache m_cache;
  openGL_primitives::CopyTexture m_copy;
  openGL_primitives::MessageDrawer m_text;
  size_t m_built = 0;
  size_t m_incomplete = 0;
  bool m_wait_for_blocks = true;
  bool m_keep_unchanged = false;
  // The tiles of the last frame that lacked blocks, with the blocks they lacked.
  struct Partial
  {
    std::shared_ptr<openGL_primitives::Texture> texture;
    std::vector<int32_t> missing;
  };
  std::map<data_draw::DataTextureHash, Partial> m_partial;
  std::map<data_draw::DataTextureHash, Partial> m_partial_next;
};

}  // namespace draw_widget
