#pragma once

class QOpenGLExtraFunctions;

namespace openGL_primitives {

// Puts the shared GL state a renderer changes back to rest when its scope ends, also when it is
// left by an exception: blending off with the additive blend equation, no program, no vertex
// array object, no array buffer. Renderers build one at the start of every draw pass.
class RenderPassGuard
{
public:
  explicit RenderPassGuard(QOpenGLExtraFunctions& gl);
  ~RenderPassGuard();
  RenderPassGuard(const RenderPassGuard&) = delete;
  RenderPassGuard& operator=(const RenderPassGuard&) = delete;

private:
  QOpenGLExtraFunctions& m_gl;
};

}  // namespace openGL_primitives
