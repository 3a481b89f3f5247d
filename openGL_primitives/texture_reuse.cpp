/*
 * A thread-local pointer connects the lending object with the static Take. The constructor sets
 * it, and Take or the destructor clears it, so a spare is handed out at most once.
 */
#include "openGL_primitives/texture_reuse.h"

#include "openGL_primitives/texture.h"

#include <utility>

namespace openGL_primitives {

namespace {

thread_local TextureReuse* t_lender = nullptr;

}  // namespace

TextureReuse::TextureReuse(std::shared_ptr<Texture> spare) : m_spare(std::move(spare))
{
  if (m_spare && m_spare.use_count() == 1 && m_spare->texture() != 0 && !t_lender) {
    t_lender = this;
    m_active = true;
  }
}

TextureReuse::~TextureReuse()
{
  // An object that lent nothing must leave the pointer of the one around it alone.
  if (m_active)
    t_lender = nullptr;
}

unsigned TextureReuse::Take(const Texture& texture, const QSize& size)
{
  TextureReuse* lender = t_lender;
  if (!lender || lender->m_taken || &lender->m_spare->m_gl != &texture.m_gl ||
      lender->m_spare->resolution() != size)
    return 0;
  lender->m_taken = true;
  t_lender = nullptr;
  const unsigned name = lender->m_spare->m_texture;
  // With the name at 0, the reset below frees the Texture object but not the GL texture being
  // returned.
  lender->m_spare->m_texture = 0;
  lender->m_spare->m_resolution = QSize(0, 0);
  lender->m_spare.reset();
  return name;
}

}  // namespace openGL_primitives
