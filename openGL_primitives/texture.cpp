/*
 * Manages one GL texture name through its life. The constructor creates the name and its sampling
 * parameters but no storage; SetResolution allocates and fills it, and the form with a spare first
 * swaps in the spare's name when it fits. The calls that bind the texture leave the active unit's
 * 2D binding at 0, so callers bind what they need afterwards. A name of 0 means the texture was
 * taken over and there is nothing to delete.
 */
#include "openGL_primitives/texture.h"

#include <QOpenGLExtraFunctions>

#include <utility>

namespace openGL_primitives {

Texture::Texture(QOpenGLExtraFunctions& gl, Format format)
    : m_gl(gl), m_target(GL_TEXTURE_2D), m_format(format)
{
  m_gl.glGenTextures(1, &m_texture);
  m_gl.glBindTexture(m_target, m_texture);
  m_gl.glTexParameteri(m_target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  m_gl.glTexParameteri(m_target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  m_gl.glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  m_gl.glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  m_gl.glTexParameteri(m_target, GL_TEXTURE_BASE_LEVEL, 0);
  m_gl.glTexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, 0);
  m_gl.glBindTexture(m_target, 0);
}

Texture::~Texture()
{
  if (m_texture != 0)
    m_gl.glDeleteTextures(1, &m_texture);
}

void Texture::SetResolution(const QSize& size, const void* pixels)
{
  // Recorded even when empty: size() then gives 0, and the texture can no longer match as a spare.
  m_resolution = size;
  if (size.width() <= 0 || size.height() <= 0)
    return;
  m_gl.glBindTexture(m_target, m_texture);
  // RGB rows of odd widths are not 4-byte aligned.
  m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (m_format == Format::rgba)
    m_gl.glTexImage2D(m_target, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, pixels);
  else
    m_gl.glTexImage2D(m_target, 0, GL_RGB, size.width(), size.height(), 0, GL_RGB, GL_UNSIGNED_BYTE,
                      pixels);
  // 4 is GL's initial value, which uploads elsewhere may count on.
  m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  m_gl.glBindTexture(m_target, 0);
}

bool Texture::SetResolution(const QSize& size, const void* pixels, std::shared_ptr<Texture> spare)
{
  // The count includes this parameter, so the caller has to move its pointer in; a copy it keeps
  // makes the count 2 and nothing is taken.
  const bool take = spare && spare.use_count() == 1 && spare->m_texture != 0 &&
                    &spare->m_gl == &m_gl && spare->m_resolution == size &&
                    spare->m_format == m_format && size.width() > 0 && size.height() > 0;
  if (take) {
    // Same parameters as ours (every Texture sets the same); a level of the size it already has
    // keeps its storage.
    m_gl.glDeleteTextures(1, &m_texture);
    // The spare keeps 0, so its destructor does not delete the texture that now belongs here.
    m_texture = std::exchange(spare->m_texture, 0u);
    spare->m_resolution = QSize(0, 0);
  }
  SetResolution(size, pixels);
  return take;
}

std::size_t Texture::size() const
{
  // Widened before multiplying, so the product is not computed in int: 256 by 100 gives 102400.
  return static_cast<std::size_t>(m_resolution.width()) * m_resolution.height() * 4;
}

}  // namespace openGL_primitives
