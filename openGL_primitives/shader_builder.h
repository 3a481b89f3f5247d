#pragma once

#include <QOpenGLShader>
#include <QString>

class QOpenGLShaderProgram;

namespace openGL_primitives {

// Builds a shader program step by step: compile the sources, link, look up uniforms and attributes.
// Every step returns the builder so calls chain; every failure throws std::runtime_error naming the
// program and the step. Sources carry no version line: the builder puts "#version 300 es" with a
// default float precision in front on an OpenGL ES context, "#version 330 core" otherwise.
// Needs a current OpenGL context. The builder borrows the program and the name.
class ShaderBuilder
{
public:
  ShaderBuilder(QOpenGLShaderProgram& program, const char* name);
  static ShaderBuilder build(QOpenGLShaderProgram& program, const char* name);
  // The common program: `vertex` and `fragment` compiled from source text and linked, ready for
  // the uniform and attribute look-ups.
  static ShaderBuilder from_sources(QOpenGLShaderProgram& program, const char* name,
                                    const char* vertex, const char* fragment);

  ShaderBuilder& compileString(QOpenGLShader::ShaderType type, const char* source);
  ShaderBuilder& compileFile(QOpenGLShader::ShaderType type, const QString& file_name);
  ShaderBuilder& compileFile(QOpenGLShader::ShaderType type, const char* file_name);
  ShaderBuilder& link();
  // A name the linked program does not use is an error (location -1).
  ShaderBuilder& uniform(const char* name, int& location);
  ShaderBuilder& attribute(const char* name, int& location);

  // The header put in front of every source for the current context.
  static const char* version_header();

private:
  [[noreturn]] void fail(const std::string& what) const;

  QOpenGLShaderProgram& m_program;
  const char* m_name;
};

}  // namespace openGL_primitives
