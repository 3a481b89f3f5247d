/*
 * Owns one framebuffer name from construction to destruction and lends it to a scope through
 * Binder. AttachTexture acts on whatever framebuffer is bound, so the Binder has to exist first. A
 * name of 0 is replaced by the context's default framebuffer object, which under Qt need not be 0.
 */
#include "openGL_primitives/frame_buffer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <stdexcept>

namespace openGL_primitives {

namespace {

unsigned default_framebuffer()
{
  const QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? context->defaultFramebufferObject() : 0;
}

}  // namespace

FrameBuffer::FrameBuffer(QOpenGLExtraFunctions& gl) : m_gl(gl), m_target(GL_FRAMEBUFFER)
{
  m_gl.glGenFramebuffers(1, &m_name);
}

FrameBuffer::~FrameBuffer()
{
  m_gl.glDeleteFramebuffers(1, &m_name);
}

void FrameBuffer::AttachTexture(unsigned texture, unsigned attachment)
{
  m_gl.glBindTexture(GL_TEXTURE_2D, texture);
  m_gl.glFramebufferTexture2D(m_target, attachment, GL_TEXTURE_2D, texture, 0);
  // The active texture unit is left with no 2-D texture bound, whatever it had before.
  m_gl.glBindTexture(GL_TEXTURE_2D, 0);
  // Detaching can leave a framebuffer with no attachment, which counts as incomplete, so 0 skips
  // the check.
  if (texture != 0 && m_gl.glCheckFramebufferStatus(m_target) != GL_FRAMEBUFFER_COMPLETE)
    throw std::runtime_error("FrameBuffer:AttachTexture glCheckFramebufferStatus failed!");
}

FrameBuffer::Binder::Binder(FrameBuffer& frame_buffer, unsigned restore)
    : m_frame_buffer(frame_buffer), m_restore(restore)
{
  const unsigned name = m_frame_buffer.m_name ? m_frame_buffer.m_name : default_framebuffer();
  m_frame_buffer.m_gl.glBindFramebuffer(m_frame_buffer.m_target, name);
}

FrameBuffer::Binder::~Binder()
{
  m_frame_buffer.m_gl.glBindFramebuffer(m_frame_buffer.m_target,
                                        m_restore ? m_restore : default_framebuffer());
}

unsigned CurrentFramebuffer(QOpenGLExtraFunctions& gl)
{
  GLint name = 0;
  gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
  return static_cast<unsigned>(name);
}

}  // namespace openGL_primitives
