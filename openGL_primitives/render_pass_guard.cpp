/*
 * The destructor does all the work; the constructor only stores the reference, so the GL functions
 * must outlive the guard.
 */
#include "openGL_primitives/render_pass_guard.h"

#include <QOpenGLExtraFunctions>

namespace openGL_primitives {

RenderPassGuard::RenderPassGuard(QOpenGLExtraFunctions& gl) : m_gl(gl) {}

RenderPassGuard::~RenderPassGuard()
{
  m_gl.glBlendEquation(GL_FUNC_ADD);
  m_gl.glDisable(GL_BLEND);
  m_gl.glBindVertexArray(0);
  m_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  m_gl.glUseProgram(0);
}

}  // namespace openGL_primitives
