/*
 * Keeps unused textures in a bounded queue: Give appends at the back and drops from the front,
 * while Take searches from the back.
 */
#include "openGL_primitives/texture_pool.h"

#include <utility>

namespace openGL_primitives {

void TexturePool::Give(std::shared_ptr<Texture> texture)
{
  // A pointer the caller copies instead of moving makes the count 2, and the texture is not kept.
  if (!texture || texture.use_count() != 1 || texture->texture() == 0 ||
      texture->resolution().isEmpty() || m_capacity == 0)
    return;
  if (m_spares.size() >= m_capacity)
    m_spares.pop_front();
  m_spares.push_back(std::move(texture));
}

std::shared_ptr<Texture> TexturePool::Take(const QSize& size, Texture::Format format)
{
  for (auto it = m_spares.rbegin(); it != m_spares.rend(); ++it) {
    if ((*it)->resolution() != size || (*it)->format() != format)
      continue;
    std::shared_ptr<Texture> spare = std::move(*it);
    // base() points one past a reverse iterator's element, hence the step by one.
    m_spares.erase(std::next(it).base());
    return spare;
  }
  return nullptr;
}

}  // namespace openGL_primitives
