#include "openGL_primitives/texture.h"

#include "openGL_primitives/texture_reuse.h"

#include <QOpenGLExtraFunctions>

namespace openGL_primitives {

Texture::Texture(QOpenGLExtraFunctions& gl) : m_gl(gl), m_target(GL_TEXTURE_2D)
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
  m_resolution = size;
  if (size.width() <= 0 || size.height() <= 0)
    return;
  if (const unsigned spare = TextureReuse::Take(*this, size)) {
    // Same parameters as ours (every Texture sets the same); a level of the size it already has
    // keeps its storage.
    m_gl.glDeleteTextures(1, &m_texture);
    m_texture = spare;
  }
  m_gl.glBindTexture(m_target, m_texture);
  // RGB rows of odd widths are not 4-byte aligned.
  m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  m_gl.glTexImage2D(m_target, 0, GL_RGB, size.width(), size.height(), 0, GL_RGB, GL_UNSIGNED_BYTE,
                    pixels);
  m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  m_gl.glBindTexture(m_target, 0);
}

std::size_t Texture::size() const
{
  return static_cast<std::size_t>(m_resolution.width()) * m_resolution.height() * 4;
}

}  // namespace openGL_primitives
