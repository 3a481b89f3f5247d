#pragma once

#include "openGL_primitives/rect_vbo.h"

#include <QColor>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPoint>
#include <QSize>

#include <string_view>

class QOpenGLExtraFunctions;

namespace openGL_primitives {

// Writes ASCII text with the built-in 8 x 16 bitmap font (bitmap_font.h), one instanced quad per
// byte, into the framebuffer and viewport bound now. Bytes outside 32..126 print as '?'. A larger
// cell magnifies the glyphs. Settings stay until changed. Created, used and destroyed with its
// context current.
class MessageDrawer
{
public:
  // 0: the text stands above the point; 1: centred on it; 2: hangs below it.
  enum VerticalAlign
  {
    Above = 0,
    VCenter = 1,
    Below = 2,
  };
  // 0: the text starts at the point; 1: centred on it; 2: ends at it.
  enum HorizontalAlign
  {
    Start = 0,
    HCenter = 1,
    End = 2,
  };

  // use_vao: keep the attribute set-up in a vertex array object (otherwise set it up per draw).
  MessageDrawer(QOpenGLExtraFunctions& gl, bool use_vao);
  MessageDrawer(const MessageDrawer&) = delete;
  MessageDrawer& operator=(const MessageDrawer&) = delete;

  void SetSize(const QSize& cell);
  void SetColor(const QColor& text, const QColor& background);
  void SetAlign(VerticalAlign vertical, HorizontalAlign horizontal);

  // Writes text at point (pixels, y from the top) of a viewport of this size.
  void Draw(const QSize& viewport, const QPoint& point, std::string_view text);

private:
  void setup_attributes();

  QOpenGLExtraFunctions& m_gl;
  QOpenGLShaderProgram m_program;
  QOpenGLVertexArrayObject m_vao;
  RectVBO m_quad;
  QOpenGLBuffer m_vbo;
  bool m_use_vao;
  int m_text_color = -1;
  int m_bg_color = -1;
  int m_resolution = -1;
  int m_cell = -1;
  QSize m_size{8, 16};
  QColor m_color{255, 255, 255};
  QColor m_background{0, 0, 0, 0};
  VerticalAlign m_vertical = VCenter;
  HorizontalAlign m_horizontal = HCenter;
};

}  // namespace openGL_primitives
