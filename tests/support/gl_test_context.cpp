/*
 * Runs tests against a real OpenGL context and checks pixels by copying them into a QImage.
 * GlTest::SetUp builds a GlTestContext for the parameter's API; the debug logger then gathers
 * driver messages in m_errors while the test draws, and TearDown drains that list and fails the
 * test if it holds anything. GlTarget and the free functions issue their calls on whichever
 * context is current, so a GlTestContext must be current first. Qt images start at the top row and
 * GL at the bottom, so the read functions flip rows.
 */
#include "support/gl_test_context.h"

#include <QOpenGLDebugLogger>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

namespace {

QSurfaceFormat format_for(GlApi api)
{
  QSurfaceFormat format;
  if (api == GlApi::ES) {
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(3, 0);
  } else {
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
  }
  // Drivers may report few or no messages to the logger unless the context was created with this
  // flag.
  format.setOption(QSurfaceFormat::DebugContext);
  format.setDepthBufferSize(24);
  return format;
}

}  // namespace

GlTestContext::GlTestContext(GlApi api)
{
  const QSurfaceFormat format = format_for(api);
  // The surface and the context get the same format, since makeCurrent needs the two to be
  // compatible.
  m_surface.setFormat(format);
  m_surface.create();
  m_context.setFormat(format);
  if (!m_context.create())
    throw std::runtime_error("GlTestContext: can not create the context");
  // A format is only a request: create() can succeed with the other API, and an ES case would then
  // run on desktop GL unnoticed.
  if ((api == GlApi::ES) != m_context.isOpenGLES())
    throw std::runtime_error("GlTestContext: the platform gave another kind of context");
  if (!m_context.makeCurrent(&m_surface))
    throw std::runtime_error("GlTestContext: can not make the context current");
  // The logger initializes against the current context, so this has to follow makeCurrent.
  m_logger = std::make_unique<QOpenGLDebugLogger>();
  if (m_logger->initialize()) {
    m_logging = true;
    QObject::connect(m_logger.get(), &QOpenGLDebugLogger::messageLogged,
                     [this](const QOpenGLDebugMessage& message) {
                       if (message.severity() != QOpenGLDebugMessage::HighSeverity &&
                           message.severity() != QOpenGLDebugMessage::MediumSeverity)
                         return;
                       // Qt puts this extension line in front of every shader source; Mesa
                       // warns about it on ES contexts. It is not ours to mend.
                       if (message.message().contains("GL_ARB_fragment_coord_conventions"))
                         return;
                       m_errors << message.message();
                     });
    // Synchronous logging delivers each message inside the GL call that caused it, so a breakpoint
    // in the handler shows the guilty call on the stack.
    m_logger->startLogging(QOpenGLDebugLogger::SynchronousLogging);
    m_logger->enableMessages();
  }
}

GlTestContext::~GlTestContext()
{
  // A test may have made another context current; the logger must be stopped and destroyed with
  // its own one current, hence before doneCurrent.
  m_context.makeCurrent(&m_surface);
  if (m_logging)
    m_logger->stopLogging();
  m_logger.reset();
  m_context.doneCurrent();
}

QOpenGLExtraFunctions& GlTestContext::gl()
{
  return *m_context.extraFunctions();
}

bool GlTestContext::is_es() const
{
  return m_context.isOpenGLES();
}

QStringList GlTestContext::take_errors()
{
  QStringList errors;
  errors.swap(m_errors);
  return errors;
}

// Leaves the new framebuffer bound with the viewport at its size, so a test can draw at once. The
// texels start undefined: clear before reading.
GlTarget::GlTarget(QOpenGLExtraFunctions& gl, const QSize& size) : m_gl(gl), m_size(size)
{
  m_gl.glGenTextures(1, &m_texture);
  m_gl.glBindTexture(GL_TEXTURE_2D, m_texture);
  m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete when sampled.
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  m_gl.glBindTexture(GL_TEXTURE_2D, 0);
  m_gl.glGenFramebuffers(1, &m_framebuffer);
  m_gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  m_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
  if (m_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    throw std::runtime_error("GlTarget: incomplete framebuffer");
  m_gl.glViewport(0, 0, size.width(), size.height());
}

GlTarget::~GlTarget()
{
  m_gl.glDeleteFramebuffers(1, &m_framebuffer);
  m_gl.glDeleteTextures(1, &m_texture);
}

void GlTarget::bind()
{
  m_gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  m_gl.glViewport(0, 0, m_size.width(), m_size.height());
}

QImage ReadFramebuffer(QOpenGLExtraFunctions& gl, const QSize& size)
{
  std::vector<unsigned char> pixels(static_cast<size_t>(size.width()) * size.height() * 4);
  // RGBA rows are always a multiple of 4 bytes, so this alignment adds no padding and the row
  // offsets below hold.
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  QImage image(size, QImage::Format_RGBA8888);
  for (int y = 0; y < size.height(); ++y) {
    const unsigned char* row = pixels.data() + static_cast<size_t>(y) * size.width() * 4;
    std::copy(row, row + size.width() * 4, image.scanLine(size.height() - 1 - y));
  }
  return image;
}

QImage ReadTexture(QOpenGLExtraFunctions& gl, unsigned texture, const QSize& size)
{
  GLint previous = 0;
  gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint framebuffer = 0;
  gl.glGenFramebuffers(1, &framebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  QImage image = ReadFramebuffer(gl, size);
  // Rebinding comes before the delete, because deleting a bound framebuffer resets the binding to
  // 0.
  gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  gl.glDeleteFramebuffers(1, &framebuffer);
  return image;
}

void FillTexture(QOpenGLExtraFunctions& gl, unsigned texture, const QSize& size, bool rgba,
                 const QColor& color)
{
  std::vector<unsigned char> texels;
  for (int i = 0; i < size.width() * size.height(); ++i) {
    texels.insert(texels.end(), {static_cast<unsigned char>(color.red()),
                                 static_cast<unsigned char>(color.green()),
                                 static_cast<unsigned char>(color.blue())});
    if (rgba)
      texels.push_back(255);
  }
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  // RGB rows are packed without padding: at width 5 a row has 15 bytes, and the default alignment
  // of 4 would make GL step 16 and skew every later row.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), rgba ? GL_RGBA : GL_RGB,
                     GL_UNSIGNED_BYTE, texels.data());
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
}

void GlTest::SetUp()
{
  try {
    m_context = std::make_unique<GlTestContext>(GetParam());
  } catch (const std::exception& e) {
    // m_context stays null here, which is what TearDown checks before touching GL.
    FAIL() << e.what();
  }
}

void GlTest::TearDown()
{
  if (!m_context)
    return;
  // Waits for the queued commands, so that messages they raise are in the list before it is taken.
  m_context->gl().glFinish();
  const QStringList errors = m_context->take_errors();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

std::string GlApiName(const ::testing::TestParamInfo<GlApi>& info)
{
  return info.param == GlApi::ES ? "ES" : "Desktop";
}

::testing::AssertionResult ColorNear(const QColor& actual, const QColor& expected, int tolerance)
{
  if (std::abs(actual.red() - expected.red()) <= tolerance &&
      std::abs(actual.green() - expected.green()) <= tolerance &&
      std::abs(actual.blue() - expected.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "colour (" << actual.red() << ", " << actual.green() << ", " << actual.blue()
         << ") is not within " << tolerance << " of (" << expected.red() << ", " << expected.green()
         << ", " << expected.blue() << ")";
}

}  // namespace test_support
