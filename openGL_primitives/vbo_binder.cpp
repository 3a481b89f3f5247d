/*
 * Ties a buffer's binding to a scope; the buffer must outlive the binder, which keeps its address
 * for the release.
 */
#include "openGL_primitives/vbo_binder.h"

#include <QDebug>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>

#include <stdexcept>
#include <string>

namespace openGL_primitives {

VboBinder::VboBinder(QOpenGLExtraFunctions& gl, QOpenGLBuffer& buffer, const char* where) : m_gl(gl)
{
  if (!buffer.bind()) {
    // Reading the error also clears it in GL, so the message is the place where it remains
    // visible.
    std::string text = "Failed to bind VBO with: " + std::to_string(m_gl.glGetError());
    if (where && *where) {
      text += ", in ";
      text += where;
    }
    qWarning() << "GL error:" << text.c_str();
    throw std::runtime_error(text);
  }
  m_buffer = &buffer;
}

VboBinder::~VboBinder()
{
  if (m_buffer)
    m_buffer->release();
}

}  // namespace openGL_primitives
