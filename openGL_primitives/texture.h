#pragma once

#include <QSize>

#include <cstddef>
#include <memory>

class QOpenGLExtraFunctions;

namespace openGL_primitives {

// A two-dimensional texture of 8-bit RGB (or RGBA) that owns its GL name: linear filtering,
// clamped to the edge, one mip level. Created, used and destroyed with its context current; not
// copied. Finished tiles are shared as std::shared_ptr<Texture>; the GL texture goes with the last
// holder.
class Texture
{
public:
  // RGB, or RGBA with an alpha channel of its own: the format of a framebuffer a tile is copied
  // into, so that the copy is a plain memory copy (CopyTexture::Blit). A software renderer and
  // most graphics cards keep RGB in four bytes a texel as well.
  enum class Format
  {
    rgb,
    rgba,
  };

  explicit Texture(QOpenGLExtraFunctions& gl, Format format = Format::rgb);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Allocates level 0 at this size and uploads pixels (tightly packed RGB or RGBA rows as the
  // format says, bottom row first as GL reads them), or leaves it undefined when pixels is null.
  // A size with a zero side allocates nothing.
  void SetResolution(const QSize& size, const void* pixels);
  // The same, first taking over the GL texture and storage of `spare` (a texture no longer
  // wanted, such as a tile the tile cache dropped) in place of its own, which it deletes, when
  // the spare is held by nobody else, was made with the same GL functions and has exactly this
  // size and format; what the spare held is then undefined, as after a fresh allocation. The spare
  // is released either way (its GL texture with it, unless it was taken or someone else still holds
  // it). Returns whether it was taken. The software renderer keeps each texture's storage in one
  // large allocation of the C library's heap; freeing one and allocating the next, while smaller
  // allocations come and go in between, leaves the heap with holes it never gives back.
  bool SetResolution(const QSize& size, const void* pixels, std::shared_ptr<Texture> spare);

  unsigned texture() const { return m_texture; }
  QSize resolution() const { return m_resolution; }
  Format format() const { return m_format; }
  // A rough byte count (four bytes a texel).
  std::size_t size() const;

private:
  QOpenGLExtraFunctions& m_gl;
  unsigned m_target;
  Format m_format;
  unsigned m_texture = 0;
  QSize m_resolution{0, 0};
};

}  // namespace openGL_primitives
