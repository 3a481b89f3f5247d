#pragma once

#include <QSize>

#include <memory>

namespace openGL_primitives {

class Texture;

// Lends a texture that is no longer wanted (a tile the tile cache dropped) to the next texture
// made on this thread, so that its GL texture and storage are used again instead of being freed
// and allocated anew. The software renderer keeps each texture's storage in one large allocation
// of the C library's heap; freeing one and allocating the next, while smaller allocations come and
// go in between, leaves the heap with holes it never gives back.
//
// While the object lives, the first Texture::SetResolution on this thread, for the same GL
// functions and exactly the spare's size, takes over the spare's GL texture in place of its own
// (which it deletes); what the spare held is then undefined, as after a fresh allocation. A spare
// that is not taken is released when the object goes (its GL texture with it, unless someone
// else still holds it). Only a spare held by nobody else is lent. At most one lends at a time
// on a thread (a second, nested one lends nothing). GUI thread, with the spare's context current.
class TextureReuse
{
public:
  explicit TextureReuse(std::shared_ptr<Texture> spare);
  ~TextureReuse();
  TextureReuse(const TextureReuse&) = delete;
  TextureReuse& operator=(const TextureReuse&) = delete;

  // Whether a texture has taken the spare.
  bool taken() const { return m_taken; }

private:
  friend class Texture;
  // The GL name of the lent spare when `texture` may take it (same GL functions, same size),
  // which the spare then gives up; 0 otherwise.
  static unsigned Take(const Texture& texture, const QSize& size);

  std::shared_ptr<Texture> m_spare;
  bool m_active = false;
  bool m_taken = false;
};

}  // namespace openGL_primitives
