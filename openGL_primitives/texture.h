#pragma once

#include <QSize>

#include <cstddef>

class QOpenGLExtraFunctions;

namespace openGL_primitives {

// A two-dimensional 8-bit RGB texture that owns its GL name: linear filtering, clamped to the
// edge, one mip level. Created, used and destroyed with its context current; not copied. Finished
// tiles are shared as std::shared_ptr<Texture>; the GL texture goes with the last holder.
class Texture
{
public:
  explicit Texture(QOpenGLExtraFunctions& gl);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Allocates level 0 at this size and uploads pixels (tightly packed RGB rows, bottom row
  // first as GL reads them), or leaves it undefined when pixels is null. A size with a zero side
  // allocates nothing. Under a TextureReuse lending a spare of this size, takes over the spare's
  // GL texture and storage first.
  void SetResolution(const QSize& size, const void* pixels);

  unsigned texture() const { return m_texture; }
  QSize resolution() const { return m_resolution; }
  // A rough byte count (four bytes a texel).
  std::size_t size() const;

private:
  friend class TextureReuse;

  QOpenGLExtraFunctions& m_gl;
  unsigned m_target;
  unsigned m_texture = 0;
  QSize m_resolution{0, 0};
};

}  // namespace openGL_primitives
