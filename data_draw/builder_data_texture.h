#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "data_draw/echo_drawing.h"
#include "openGL_primitives/texture.h"
#include "openGL_primitives/texture_pool.h"

class Data;
struct DrawParameters;

namespace data {
class BlockHold;
}
class QOpenGLExtraFunctions;

namespace openGL_primitives {
class LineHolder;
}  // namespace openGL_primitives

namespace data_draw {

struct DrawRequest;

// Turns one tile request into a finished tile texture: the echoes through the colour map, the
// magnetic curves or C-scan, block borders with their labels, band lines and the tile border, in
// that order, into a new 8-bit RGBA texture (tile_format). Owns, through a lazily built Drawer,
// every GL resource tile rendering needs. After a failed build of the drawer it stays off (empty
// results, no further message) until Clear. GUI thread, with the view's context current for every
// call and for the destructor.
class BuilderDataTexture
{
public:
  class Drawer;

  explicit BuilderDataTexture(QOpenGLExtraFunctions& gl);
  ~BuilderDataTexture();
  BuilderDataTexture(const BuilderDataTexture&) = delete;
  BuilderDataTexture& operator=(const BuilderDataTexture&) = delete;

  // The tile, or empty when no drawer can be had or the tile has no pixels. framebuffer is bound
  // again before returning, also when a layer throws (0: the context's default framebuffer).
  // A failed build of the drawer throws std::runtime_error once; layer errors pass unchanged.
  // `spare`, a texture no longer wanted (the tile the tile cache dropped for this one), lends its
  // GL texture to the tile when it can (openGL_primitives::Texture::SetResolution) and is
  // released either way; without one, a kept spare of the tile's size and format does (KeepSpare).
  // `next`, the tile to be built after this one, has its blocks asked for (without waiting) once
  // this tile's are in, so that they arrive while this tile draws.
  std::shared_ptr<openGL_primitives::Texture>
  Draw(Data& data, const DrawRequest& request, unsigned framebuffer,
       std::shared_ptr<openGL_primitives::Texture> spare = nullptr,
       const DrawRequest* next = nullptr);
  // Whether the last tile Draw returned had all its data: false when a block of the recording's
  // range (as read at opening) inside the tile could not be loaded. Such a tile is
  // shown but must not be put into the tile cache, so it is rebuilt once the server answers.
  // The blocks are asked for together before the tile is drawn and held until it is done, so
  // every layer reads the same blocks and none is loaded twice. A block the block cache keeps as an
  // empty hole (it failed below a block that loaded, and is never asked for again) counts as
  // delivered: rebuilding the tile would not bring it. The columns a missing block reaches (its
  // span widened by the largest shift) are
  // drawn over in the mid grey of a failed tile, so that they never pass for clean rail.
  bool last_complete() const { return m_last_complete; }
  // The starts of the blocks the last tile was drawn without (empty when it was complete).
  const std::vector<int32_t>& last_missing() const { return m_last_missing; }
  // Drops the drawer (a new recording); the next Draw builds everything again. Its off-screen
  // channel texture is kept as a spare.
  void Clear();
  // Does before the first tile what the first tile of the process would pay for on top of its
  // drawing: builds the drawer (its shaders), renders the colour map of `params`, and runs the
  // channel and colour-map passes once into a tile of `size`, so that the software renderer has
  // compiled their code and touched the memory of that tile, which is then kept as a spare
  // (KeepSpare). Draws into no framebuffer of the caller's; `framebuffer` is bound again after.
  // Throws what the drawer's set-up throws.
  void Prepare(const DrawParameters& params, QSize size, unsigned framebuffer);
  // Keeps `texture`, a tile no longer wanted that nobody else holds (the tiles of a recording
  // just closed), for a later tile of its size and format to be built into, so that the first
  // tiles of the next recording need no fresh texture memory. At most kSpareTextures are kept,
  // the last given; they go with the builder.
  void KeepSpare(std::shared_ptr<openGL_primitives::Texture> texture);
  // The textures kept as spares (tests).
  const openGL_primitives::TexturePool& spares() const { return m_spares; }

  // A screen's worth of tiles (at most two of 2048 pixels on a view up to 2048 wide, three on a
  // wider one) and the channel texture.
  static constexpr std::size_t kSpareTextures = 4;

  // The format of the tile textures built from now on: RGBA by default, the format of the
  // view's framebuffer, so that a tile reaches the screen by a plain copy; RGB as tiles once were
  // (tests and benchmarks compare the two). The pixels are the same either way, alpha 1.
  void SetTileFormat(openGL_primitives::Texture::Format format) { m_tile_format = format; }
  openGL_primitives::Texture::Format tile_format() const { return m_tile_format; }
  // How the echoes of the tiles built from now on are drawn (the program's way by default); the
  // pixels are the same every way.
  void SetEchoDrawing(const EchoDrawing& echoes);

  // The stretch [from, to] in mm whose blocks a tile needs: the tile within the recording's range
  // (as read at opening), widened by the largest shift (`margin`) and, for a recording with
  // magnetic channels, one block (the neighbours their filter borrows from); none when the tile
  // lies outside the range.
  static std::optional<std::pair<long long, long long>>
  block_span(const Data& data, const DrawRequest& request, long long& margin);

  // The drawer, or null before the first successful build (tests).
  Drawer* drawer() { return m_drawer.get(); }

private:
  void create();
  // Loads the blocks of the tile's block_span and holds them; null when it has none.
  std::unique_ptr<data::BlockHold> hold_blocks(Data& data, const DrawRequest& request,
                                               long long& margin) const;
  // The spans [from, to) in mm of the tile that lack data; empty when the tile is complete.
  static std::vector<std::pair<long long, long long>> missing_spans(const data::BlockHold* hold,
                                                                    long long margin, int block_len,
                                                                    const DrawRequest& request);

  QOpenGLExtraFunctions& m_gl;
  // Before the drawer: its channel texture goes back here when it is destroyed.
  openGL_primitives::TexturePool m_spares;
  std::unique_ptr<Drawer> m_drawer;
  bool m_failed = false;
  bool m_last_complete = true;
  std::vector<int32_t> m_last_missing;
  openGL_primitives::Texture::Format m_tile_format = openGL_primitives::Texture::Format::rgba;
  EchoDrawing m_echoes;
};

}  // namespace data_draw
