#pragma once

#include <QColor>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLDebugMessage>
#include <QOffscreenSurface>
#include <QSize>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <string>

class QOpenGLDebugLogger;
class QOpenGLExtraFunctions;

namespace test_support {

// Which kind of context a GL test runs on.
enum class GlApi
{
  ES,       // OpenGL ES 3.0
  Desktop,  // desktop OpenGL 3.3 core profile
};

// An OpenGL context made current on an off-screen surface, with a debug logger that records every
// high or medium severity message. Needs the xcb platform (tests declared GL run under the X
// server). The driver may drop the debug flag; the logger then records nothing.
class GlTestContext
{
public:
  explicit GlTestContext(GlApi api);
  ~GlTestContext();

  QOpenGLContext& context() { return m_context; }
  QOpenGLExtraFunctions& gl();
  bool is_es() const;
  // Whether the debug logger runs.
  bool logging() const { return m_logging; }
  // High and medium severity messages since the start or the last take_errors.
  QStringList take_errors();

private:
  QOffscreenSurface m_surface;
  QOpenGLContext m_context;
  std::unique_ptr<QOpenGLDebugLogger> m_logger;
  bool m_logging = false;
  QStringList m_errors;
};

// A colour framebuffer with an RGBA texture, for tests that need a render target of their own.
class GlTarget
{
public:
  GlTarget(QOpenGLExtraFunctions& gl, const QSize& size);
  ~GlTarget();
  unsigned framebuffer() const { return m_framebuffer; }
  unsigned texture() const { return m_texture; }
  QSize size() const { return m_size; }
  // Binds it and sets the viewport to its size.
  void bind();

private:
  QOpenGLExtraFunctions& m_gl;
  QSize m_size;
  unsigned m_framebuffer = 0;
  unsigned m_texture = 0;
};

// Reads the framebuffer bound now into an image whose row 0 is the top row of the target
// (GL row height - 1).
QImage ReadFramebuffer(QOpenGLExtraFunctions& gl, const QSize& size);

// Reads a 2-D texture of this size through a framebuffer of its own (the binding is put back).
// Row 0 of the image is the texture's last row (the top of a rendered tile).
QImage ReadTexture(QOpenGLExtraFunctions& gl, unsigned texture, const QSize& size);

// Fills every texel of a 2-D texture of this size and format (8-bit RGB, or RGBA with alpha 255)
// with one colour: a texture about to be used again, stained so that a texel left over shows.
void FillTexture(QOpenGLExtraFunctions& gl, unsigned texture, const QSize& size, bool rgba,
                 const QColor& color);

// Fixture for GL tests, parameterised by GlApi: SetUp makes a context current (failing when the
// platform has none of that kind), TearDown fails the test on any high or medium severity message.
// The context lives until the fixture is destroyed, after the members of derived fixtures, so
// those may own GL objects.
class GlTest : public ::testing::TestWithParam<GlApi>
{
protected:
  void SetUp() override;
  void TearDown() override;
  QOpenGLExtraFunctions& gl() { return m_context->gl(); }
  GlTestContext& ctx() { return *m_context; }

  std::unique_ptr<GlTestContext> m_context;
};

std::string GlApiName(const ::testing::TestParamInfo<GlApi>& info);

// Instantiates a GlTest-derived suite for both kinds of context.
#define QUORVEX_GL_TEST_SUITE(suite)                                                               \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Gl, suite, ::testing::Values(::test_support::GlApi::ES, ::test_support::GlApi::Desktop),     \
      ::test_support::GlApiName)

// Colour comparison with a tolerance per component, for pixel probes.
::testing::AssertionResult ColorNear(const QColor& actual, const QColor& expected, int tolerance);

}  // namespace test_support
