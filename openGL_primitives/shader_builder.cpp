/*
 * Turns GLSL text into a linked program by putting a version header in front and handing the
 * result to Qt, with failures turned into exceptions. File and string sources both end in
 * compileString, so they share the header and the empty-source check. A chain must compile its
 * stages before link, and link before uniform or attribute, because locations exist only in a
 * linked program.
 */
#include "openGL_primitives/shader_builder.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <stdexcept>
#include <string>

#include "utils/text_conversion.h"

namespace openGL_primitives {

namespace {

const char* shader_type_name(QOpenGLShader::ShaderType type)
{
  if (type == QOpenGLShader::Vertex)
    return "vertex";
  if (type == QOpenGLShader::Fragment)
    return "fragment";
  if (type == QOpenGLShader::Geometry)
    return "geometry";
  return "unknown";
}

}  // namespace

ShaderBuilder::ShaderBuilder(QOpenGLShaderProgram& program, const char* name)
    : m_program(program), m_name(name)
{}

ShaderBuilder ShaderBuilder::build(QOpenGLShaderProgram& program, const char* name)
{
  return ShaderBuilder(program, name);
}

ShaderBuilder ShaderBuilder::from_sources(QOpenGLShaderProgram& program, const char* name,
                                          const char* vertex, const char* fragment)
{
  ShaderBuilder builder(program, name);
  // A failure throws out of this chain, so a caller that gets a builder back has a linked program.
  builder.compileString(QOpenGLShader::Vertex, vertex)
      .compileString(QOpenGLShader::Fragment, fragment)
      .link();
  return builder;
}

const char* ShaderBuilder::version_header()
{
  // Without a current context this falls through to the desktop header.
  const QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context && context->isOpenGLES())
    return "#version 300 es\n\nprecision mediump float;\n";
  return "#version 330 core\n";
}

void ShaderBuilder::fail(const std::string& what) const
{
  std::string text = "Failed to create ";
  // With the name "tile" and a failed vertex compile the text reads "Failed to create tile compile
  // vertex shader, with error: " plus Qt's log; a null or empty name is left out.
  if (m_name && *m_name) {
    text += m_name;
    text += ' ';
  }
  text += what;
  text += " shader, with error: ";
  text += utils::to_utf8(m_program.log());
  throw std::runtime_error(text);
}

ShaderBuilder& ShaderBuilder::compileString(QOpenGLShader::ShaderType type, const char* source)
{
  if (!source || !*source)
    throw std::runtime_error("QOpenGLShader: Empty source");
  // GLSL wants the version directive ahead of any other code, so the header goes first, and its
  // closing newline keeps it apart from the source.
  const QByteArray code = QByteArray(version_header()) + source;
  if (!m_program.addShaderFromSourceCode(type, code))
    fail(std::string("compile ") + shader_type_name(type));
  return *this;
}

ShaderBuilder& ShaderBuilder::compileFile(QOpenGLShader::ShaderType type, const QString& file_name)
{
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("QOpenGLShader: Unable to open file" + utils::to_utf8(file_name));
  const QByteArray source = file.readAll();
  // An empty file arrives as an empty string and throws there.
  return compileString(type, source.constData());
}

ShaderBuilder& ShaderBuilder::compileFile(QOpenGLShader::ShaderType type, const char* file_name)
{
  // A null name becomes an empty one, which fails to open and is reported by the overload above.
  return compileFile(type, utils::from_utf8(file_name ? file_name : ""));
}

ShaderBuilder& ShaderBuilder::link()
{
  if (!m_program.link())
    fail("link");
  return *this;
}

ShaderBuilder& ShaderBuilder::uniform(const char* name, int& location)
{
  location = m_program.uniformLocation(name);
  // The caller's variable already holds -1 when this throws. A declared uniform that the compiler
  // dropped as unused ends here too.
  if (location == -1)
    fail(std::string("uniformLocation ") + name);
  return *this;
}

ShaderBuilder& ShaderBuilder::attribute(const char* name, int& location)
{
  location = m_program.attributeLocation(name);
  if (location == -1)
    fail(std::string("attributeLocation ") + name);
  return *this;
}

}  // namespace openGL_primitives
