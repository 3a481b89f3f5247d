#pragma once

class QObject;

namespace openGL_primitives {

// Starts the OpenGL debug log of the current context: a QOpenGLDebugLogger owned by parent that
// prints high and medium severity messages to Qt's debug log, synchronously. When the context
// cannot log (no debug context), writes a warning and leaves it at that.
void init_opengl_dbg_logger(QObject* parent);

}  // namespace openGL_primitives
