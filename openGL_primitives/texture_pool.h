#pragma once

#include "openGL_primitives/texture.h"

#include <QSize>

#include <cstddef>
#include <deque>
#include <memory>

namespace openGL_primitives {

// Textures no longer wanted (the tiles of a recording just closed, the drawer's own off-screen
// texture), kept for a new texture of the same size and format to take over their storage
// (Texture::SetResolution with a spare): the software renderer clears every freshly allocated
// texture, and faulting in and clearing a screen's worth of tiles is most of the first frame
// after an opening. At most `capacity` textures, the last given kept; the rest, and everything on
// destruction, is deleted. Created, used and destroyed with the textures' context current.
class TexturePool
{
public:
  explicit TexturePool(std::size_t capacity) : m_capacity(capacity) {}
  TexturePool(const TexturePool&) = delete;
  TexturePool& operator=(const TexturePool&) = delete;

  // Keeps `texture` when nobody else holds it and it has storage; a full pool drops its oldest.
  void Give(std::shared_ptr<Texture> texture);
  // The most recently given texture of exactly this size and format, leaving the pool; null when
  // there is none.
  std::shared_ptr<Texture> Take(const QSize& size, Texture::Format format);
  std::size_t size() const { return m_spares.size(); }

private:
  std::size_t m_capacity;
  std::deque<std::shared_ptr<Texture>> m_spares;  // oldest first
};

}  // namespace openGL_primitives
