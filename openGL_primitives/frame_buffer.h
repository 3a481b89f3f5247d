#pragma once

class QOpenGLExtraFunctions;

namespace openGL_primitives {

// A GL framebuffer object that owns its name. Created, used and destroyed with its context
// current; not copied.
class FrameBuffer
{
public:
  // Binds a framebuffer for a scope. The destructor binds `restore` back, or the context's
  // default framebuffer object when `restore` is 0, also when the scope is left by an exception.
  class Binder
  {
  public:
    Binder(FrameBuffer& frame_buffer, unsigned restore);
    ~Binder();
    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;

  private:
    FrameBuffer& m_frame_buffer;
    unsigned m_restore;
  };

  explicit FrameBuffer(QOpenGLExtraFunctions& gl);
  ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Attaches level 0 of a 2-D texture to the framebuffer bound now (hold a Binder). A texture
  // other than 0 must leave the framebuffer complete, else std::runtime_error; 0 detaches.
  void AttachTexture(unsigned texture, unsigned attachment);

  unsigned name() const { return m_name; }

private:
  QOpenGLExtraFunctions& m_gl;
  unsigned m_target;
  unsigned m_name = 0;
};

// The framebuffer name bound now, for code that has to put it back.
unsigned CurrentFramebuffer(QOpenGLExtraFunctions& gl);

}  // namespace openGL_primitives
