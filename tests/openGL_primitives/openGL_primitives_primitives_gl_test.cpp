/*
 * Runs the shader builder, framebuffer, texture and copy classes against a real OpenGL context and
 * checks error texts, bindings and pixels. The fixture supplies gl() and ctx(), and expectations
 * branch where OpenGL ES and desktop OpenGL differ. Image tests upload known texels, draw or read
 * them back and compare colours, turning rows over because GL counts them from the bottom and
 * QImage from the top. Tests that provoke GL errors on purpose collect them from the context
 * before they end.
 */
#include "openGL_primitives/copy_texture.h"
#include "openGL_primitives/frame_buffer.h"
#include "openGL_primitives/shader_builder.h"
#include "openGL_primitives/texture.h"

#include "support/error_of.h"
#include "support/gl_test_context.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <stdexcept>
#include <string>
#include <vector>

namespace openGL_primitives {
namespace {

using test_support::ColorNear;
using test_support::error_of;

class Primitives : public test_support::GlTest
{};

// Neither source has a #version line: the builder puts the header in front, and GLSL allows
// nothing but comments and white space before that directive.
const char* kVertex = "layout(location = 0) in vec2 aPos;\n"
                      "void main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char* kFragment = "uniform vec4 uColor;\nout vec4 FragColor;\n"
                        "void main() { FragColor = uColor; }\n";

TEST_P(Primitives, SourcesGetTheHeaderOfTheContext)
{
  QOpenGLShaderProgram program;
  // Starts at -1, the value GL gives for an unknown uniform, so the later check passes only if the
  // builder has stored a real location.
  int location = -1;
  // The order of the chain matters: both stages must be compiled before link(), and locations
  // exist only in a linked program.
  ShaderBuilder::build(program, "Test")
      .compileString(QOpenGLShader::Vertex, kVertex)
      .compileString(QOpenGLShader::Fragment, kFragment)
      .link()
      .uniform("uColor", location);
  EXPECT_GE(location, 0);
  // Qt inserts lines of its own after the version line.
  ASSERT_EQ(program.shaders().size(), 2);
  // The vertex shader was added first, so index 0 is the source built from kVertex.
  const QByteArray source = program.shaders()[0]->sourceCode();
  if (ctx().is_es()) {
    EXPECT_STREQ(ShaderBuilder::version_header(), "#version 300 es\n\nprecision mediump float;\n");
    EXPECT_TRUE(source.startsWith("#version 300 es\n")) << source.toStdString();
    // "layout" is how kVertex begins, so this shows the precision line standing directly before
    // the caller's text.
    EXPECT_TRUE(source.contains("\nprecision mediump float;\nlayout")) << source.toStdString();
  } else {
    EXPECT_STREQ(ShaderBuilder::version_header(), "#version 330 core\n");
    EXPECT_TRUE(source.startsWith("#version 330 core\n")) << source.toStdString();
    EXPECT_FALSE(source.contains("precision mediump float;")) << source.toStdString();
  }
}

TEST_P(Primitives, BuilderFailuresNameProgramAndStep)
{
  // Each step owns its program, so a failed build leaves nothing behind for the next case. Only a
  // prefix is given, as the rest of a compile or link message depends on the driver.
  struct Case
  {
    const char* name;
    std::function<void()> step;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"empty source",
       [] {
         QOpenGLShaderProgram p;
         ShaderBuilder::build(p, "X").compileString(QOpenGLShader::Vertex, "");
       },
       "QOpenGLShader: Empty source"},
      {"compile",
       [] {
         QOpenGLShaderProgram p;
         // The lone x is undeclared and has no semicolon, so the fragment stage cannot compile.
         ShaderBuilder::build(p, "X").compileString(QOpenGLShader::Fragment, "void main() { x }");
       },
       "Failed to create X compile fragment shader, with error: "},
      {"link without name",
       [] {
         QOpenGLShaderProgram p;
         // A vertex stage without main() compiles but cannot be linked, which moves the failure to
         // link(). The empty program name must also leave no doubled space in the message.
         ShaderBuilder::build(p, "")
             .compileString(QOpenGLShader::Vertex, "void helper() {}\n")
             .compileString(QOpenGLShader::Fragment, kFragment)
             .link();
       },
       "Failed to create link shader, with error: "},
      {"uniform",
       [] {
         QOpenGLShaderProgram p;
         int location = 0;
         // The program itself is valid, so the lookup of a name it does not declare is the only
         // step that can fail.
         ShaderBuilder::build(p, "X")
             .compileString(QOpenGLShader::Vertex, kVertex)
             .compileString(QOpenGLShader::Fragment, kFragment)
             .link()
             .uniform("nope", location);
       },
       "Failed to create X uniformLocation nope shader, with error: "},
      {"attribute",
       [] {
         QOpenGLShaderProgram p;
         int location = 0;
         ShaderBuilder::build(p, "X")
             .compileString(QOpenGLShader::Vertex, kVertex)
             .compileString(QOpenGLShader::Fragment, kFragment)
             .link()
             .attribute("nope", location);
       },
       "Failed to create X attributeLocation nope shader, with error: "},
      {"file",
       [] {
         QOpenGLShaderProgram p;
         // The ":/" prefix addresses Qt's resource system, so the result does not depend on the
         // files on disk.
         ShaderBuilder::build(p, "X").compileFile(QOpenGLShader::Vertex, ":/nope.glsl");
       },
       "QOpenGLShader: Unable to open file:/nope.glsl"},
  };
  for (const auto& test : cases) {
    // If the step does not fail or its text is shorter than the prefix, the comparison simply
    // fails; substr from 0 is valid for an empty string too.
    const std::string text = error_of(test.step);
    EXPECT_EQ(text.substr(0, test.prefix.size()), test.prefix) << test.name << ": " << text;
  }
  // The driver reports the deliberate compile and link errors through the debug log too.
  ctx().take_errors();
}

TEST_P(Primitives, AttachChecksCompletenessButNotDetach)
{
  test_support::GlTarget caller(gl(), QSize(4, 4));
  FrameBuffer frame_buffer(gl());
  Texture empty(gl());
  {
    // The binder makes frame_buffer current for this block and is told which framebuffer to put
    // back at its end.
    FrameBuffer::Binder bind(frame_buffer, caller.framebuffer());
    // Name 0 detaches. A framebuffer with no attachment is incomplete by GL's rules, so a
    // completeness check here would turn every detach into an error.
    EXPECT_NO_THROW(frame_buffer.AttachTexture(0, GL_COLOR_ATTACHMENT0));
    try {
      // This texture never got a size and so has no storage, which makes the attachment
      // incomplete.
      frame_buffer.AttachTexture(empty.texture(), GL_COLOR_ATTACHMENT0);
      ADD_FAILURE() << "an empty texture made a complete framebuffer";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "FrameBuffer:AttachTexture glCheckFramebufferStatus failed!");
    }
    Texture sized(gl());
    // Null data reserves storage without filling it, and storage is all that completeness needs.
    // It also shows that the framebuffer can still be used after the failed attach.
    sized.SetResolution(QSize(4, 4), nullptr);
    EXPECT_NO_THROW(frame_buffer.AttachTexture(sized.texture(), GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(CurrentFramebuffer(gl()), frame_buffer.name());
    // Detached while the texture still exists: sized is destroyed at the end of this block, before
    // the binder.
    frame_buffer.AttachTexture(0, GL_COLOR_ATTACHMENT0);
  }
  EXPECT_EQ(CurrentFramebuffer(gl()), caller.framebuffer());
  // The driver logs the deliberate incomplete framebuffer.
  ctx().take_errors();
}

TEST_P(Primitives, BinderRestoresOnThrowAndZeroMeansDefault)
{
  test_support::GlTarget caller(gl(), QSize(4, 4));
  FrameBuffer frame_buffer(gl());
  try {
    // The binder's destructor runs while the exception unwinds, so the caller's framebuffer is
    // current again before the handler is entered.
    FrameBuffer::Binder bind(frame_buffer, caller.framebuffer());
    throw std::runtime_error("layer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CurrentFramebuffer(gl()), caller.framebuffer());
  {
    FrameBuffer::Binder bind(frame_buffer, 0);
  }
  // The context's default framebuffer need not have the name 0, so the binder has to translate 0
  // rather than bind it as it is.
  EXPECT_EQ(CurrentFramebuffer(gl()), ctx().context().defaultFramebufferObject());
}

TEST_P(Primitives, TextureUploadsRgbRowsOfAnyWidth)
{
  Texture texture(gl());
  EXPECT_EQ(texture.resolution(), QSize(0, 0));
  // Width 3: rows of 9 bytes, not 4-byte aligned.
  std::vector<unsigned char> pixels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      pixels.insert(pixels.end(),
                    {static_cast<unsigned char>(40 * x), static_cast<unsigned char>(100 * y), 7});
  // With GL's default unpack alignment of 4 each 9-byte row would be taken as 12 bytes long: the
  // second row would start 3 bytes late and be read past the end of the 18 bytes.
  texture.SetResolution(QSize(3, 2), pixels.data());
  EXPECT_EQ(texture.resolution(), QSize(3, 2));
  const QImage image = test_support::ReadTexture(gl(), texture.texture(), QSize(3, 2));
  // The first uploaded row is the bottom one in GL, so data row y is found in image row 1 - y.
  // Tolerance 0 demands the exact bytes.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_TRUE(ColorNear(image.pixelColor(x, 1 - y), QColor(40 * x, 100 * y, 7), 0))
          << x << "," << y;
  // An empty size is accepted and remembered as given.
  texture.SetResolution(QSize(0, 5), nullptr);
  EXPECT_EQ(texture.resolution(), QSize(0, 5));
}

TEST_P(Primitives, CopyTextureShowsOnlyThePartInsideUnscaled)
{
  Texture source(gl());
  std::vector<unsigned char> pixels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      pixels.insert(pixels.end(), {static_cast<unsigned char>(50 * x + 10),
                                   static_cast<unsigned char>(200 * y + 20), 90});
  source.SetResolution(QSize(4, 2), pixels.data());

  test_support::GlTarget target(gl(), QSize(8, 4));
  target.bind();
  gl().glClearColor(0, 0, 0, 1);
  gl().glClear(GL_COLOR_BUFFER_BIT);
  CopyTexture copy(gl());
  // Starts two columns left of the viewport, one row above its bottom.
  copy.Draw(QSize(8, 4), source.texture(), QRect(-2, 1, 4, 2));
  const QImage image = test_support::ReadFramebuffer(gl(), QSize(8, 4));
  // Takes rows counted from the bottom as GL does; in the 4-row image GL row 1 is image row 2.
  auto at = [&](int x, int gl_row) { return image.pixelColor(x, 3 - gl_row); };
  // The rectangle starts at x = -2, so source column 2 lands on column 0 with red 50 * 2 + 10 =
  // 110, and column 3 on column 1 with 160. Source row 0 (green 20) lies on GL row 1 and row 1
  // (green 220) on row 2.
  EXPECT_TRUE(ColorNear(at(0, 1), QColor(110, 20, 90), 1));
  EXPECT_TRUE(ColorNear(at(1, 1), QColor(160, 20, 90), 1));
  EXPECT_TRUE(ColorNear(at(1, 2), QColor(160, 220, 90), 1));
  // The copy ends before column 2 and covers GL rows 1 and 2 only, so these points right of it,
  // below and above keep the clear colour; scaling to the viewport would paint them.
  EXPECT_TRUE(ColorNear(at(2, 1), QColor(0, 0, 0), 0));
  EXPECT_TRUE(ColorNear(at(0, 0), QColor(0, 0, 0), 0));
  EXPECT_TRUE(ColorNear(at(0, 3), QColor(0, 0, 0), 0));
}

// A blitted texture shows its texels exactly, wherever it lies, also a texture as wide as a tile:
// the copy shader samples the linear filter at the texel centres through a medium-precision
// coordinate on an OpenGL ES context and mixes neighbours there. RGB and RGBA alike; the scissor
// test does not cut the copy, and the framebuffer bindings stay as they were.
TEST_P(Primitives, BlitGivesTheTexelsExactly)
{
  const QSize size(2048, 3);
  // Neighbours along a row differ strongly, so a shift by one column or any blending shows: texel
  // (0, 0) is (0, 0, 255) and texel (1, 0) is (37, 101, 254).
  auto texel = [](int x, int y) {
    const int i = y * 2048 + x;
    return QColor(i * 37 % 256, i * 101 % 256, 255 - i % 256);
  };
  const QSize viewport(1920, 6);
  test_support::GlTarget target(gl(), viewport);
  target.bind();
  CopyTexture copy(gl());
  for (const Texture::Format format : {Texture::Format::rgb, Texture::Format::rgba}) {
    const bool rgba = format == Texture::Format::rgba;
    std::vector<unsigned char> pixels;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const QColor c = texel(x, y);
        pixels.insert(pixels.end(),
                      {static_cast<unsigned char>(c.red()), static_cast<unsigned char>(c.green()),
                       static_cast<unsigned char>(c.blue())});
        // Opaque alpha matches the expected colours, since QColor has alpha 255 unless told
        // otherwise.
        if (rgba)
          pixels.push_back(255);
      }
    Texture source(gl(), format);
    source.SetResolution(size, pixels.data());
    // At the origin, out left and below, out right and above, out left and above, out right and
    // below, and wholly outside beside each edge (nothing painted).
    for (const QPoint& at :
         {QPoint(0, 0), QPoint(-130, -1), QPoint(1000, 4), QPoint(-200, 4), QPoint(1900, -2),
          QPoint(1920, 0), QPoint(-2048, 0), QPoint(0, 6), QPoint(0, -3)}) {
      gl().glClearColor(0, 0, 0, 1);
      gl().glClear(GL_COLOR_BUFFER_BIT);
      gl().glEnable(GL_SCISSOR_TEST);
      // A one-pixel scissor box would cut draws and framebuffer blits alike down to the corner
      // pixel, so a copy that obeyed it would fail nearly everywhere.
      gl().glScissor(0, 0, 1, 1);
      copy.Blit(source, at, viewport);
      EXPECT_EQ(openGL_primitives::CurrentFramebuffer(gl()), target.framebuffer());
      // GL keeps separate bindings for drawing and reading, so the read binding is queried on its
      // own.
      GLint read = 0;
      gl().glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
      EXPECT_EQ(static_cast<unsigned>(read), target.framebuffer());
      const QImage image = test_support::ReadFramebuffer(gl(), viewport);
      // The rectangle is in GL rows, like the loop below. For (-130, -1) the viewport corner (0,
      // 0) expects texel (130, 1), and columns from 1918 on stay black.
      const QRect rect(at, size);
      // Mismatches are counted so that a bad copy gives one message for each position instead of
      // up to 1920 * 6 = 11520.
      int wrong = 0;
      for (int gl_row = 0; gl_row < viewport.height(); ++gl_row)
        for (int x = 0; x < viewport.width(); ++x) {
          const QColor expected =
              rect.contains(x, gl_row) ? texel(x - at.x(), gl_row - at.y()) : QColor(0, 0, 0);
          wrong += image.pixelColor(x, viewport.height() - 1 - gl_row) == expected ? 0 : 1;
        }
      EXPECT_EQ(wrong, 0) << (rgba ? "RGBA" : "RGB") << " at " << at.x() << "," << at.y();
    }
  }
  gl().glDisable(GL_SCISSOR_TEST);
}

QUORVEX_GL_TEST_SUITE(Primitives);

}  // namespace
}  // namespace openGL_primitives
