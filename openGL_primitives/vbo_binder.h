#pragma once

class QOpenGLBuffer;
class QOpenGLExtraFunctions;

namespace openGL_primitives {

// Binds a buffer for a scope and releases it at the end. A failed bind writes a warning and throws
// std::runtime_error "Failed to bind VBO with: <GL error>, in <where>".
class VboBinder
{
public:
  VboBinder(QOpenGLExtraFunctions& gl, QOpenGLBuffer& buffer, const char* where);
  ~VboBinder();
  VboBinder(const VboBinder&) = delete;
  VboBinder& operator=(const VboBinder&) = delete;

private:
  QOpenGLBuffer* m_buffer = nullptr;
  QOpenGLExtraFunctions& m_gl;
};

}  // namespace openGL_primitives
