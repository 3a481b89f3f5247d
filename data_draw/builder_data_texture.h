#pragma once

#include <memory>
#include <utility>
#include <vector>

class Data;
class QOpenGLExtraFunctions;

namespace openGL_primitives {
class LineHolder;
class Texture;
}  // namespace openGL_primitives

namespace data_draw {

struct DrawRequest;

// Turns one tile request into a finished tile texture: the echoes through the colour map, the
// magnetic curves or C-scan, block borders with their labels, band lines and the tile border, in
// that order, into a new 8-bit RGB texture. Owns, through a lazily built Drawer, every GL resource
// tile rendering needs. After a failed build of the drawer it stays off (empty results, no further
// message) until Clear. GUI thread, with the view's context current for every call and for the
// destructor.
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
  std::shared_ptr<openGL_primitives::Texture> Draw(Data& data, const DrawRequest& request,
                                                   unsigned framebuffer);
  // Whether the last tile Draw returned had all its data: false when a block of the recording's
  // range inside the tile could not be loaded (or the range could not be asked). Such a tile is
  // shown but must not be put into the tile cache, so it is rebuilt once the server answers.
  // The blocks are asked for before the tile is drawn. A block the block cache keeps as an empty
  // hole (it failed below a block that loaded, and is never asked for again) counts as
  // delivered: rebuilding the tile would not bring it. The columns a missing block reaches (its
  // span widened by the largest shift; the whole tile when the range could not be asked) are
  // drawn over in the mid grey of a failed tile, so that they never pass for clean rail.
  bool last_complete() const { return m_last_complete; }
  // Drops the drawer (a new recording); the next Draw builds everything again.
  void Clear();

  // The drawer, or null before the first successful build (tests).
  Drawer* drawer() { return m_drawer.get(); }

private:
  void create();
  // The spans [from, to) in mm of the tile that lack data; empty when the tile is complete.
  std::vector<std::pair<long long, long long>> missing_spans(Data& data,
                                                             const DrawRequest& request) const;

  QOpenGLExtraFunctions& m_gl;
  std::unique_ptr<Drawer> m_drawer;
  bool m_failed = false;
  bool m_last_complete = true;
};

}  // namespace data_draw
