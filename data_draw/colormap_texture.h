#pragma once

#include "openGL_primitives/rect_vbo.h"
#include "settings/draw_parameters.h"

#include <QColor>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <memory>

class QOpenGLExtraFunctions;
class QOpenGLFramebufferObject;

namespace data_draw {

// The two-dimensional colour map of the ultrasound echoes, n x n texels: the column is the
// backward amplitude, the row the forward amplitude. Corners: background (0, 0), backward colour
// (n-1, 0), forward colour (0, n-1), cross colour (n-1, n-1); both coordinates are raised to the
// colour factor before the colours are mixed. Rendered again only when one of the four colours or
// the factor changes. Created, used and destroyed with the view's context current.
class ColormapTexture
{
public:
  // The settings the map depends on. The default value never equals a real setting.
  struct Colors
  {
    Colors() = default;
    // The factor is kept within kMinFactor..kMaxFactor (a NaN becomes 1): a factor of 0 or
    // less from the settings file would otherwise make every weak echo take a signal colour, or
    // give NaN.
    explicit Colors(const DrawParameters& params);
    bool operator==(const Colors& other) const;
    bool operator!=(const Colors& other) const { return !(*this == other); }

    QColor background;
    QColor forward;
    QColor backward;
    QColor cross;
    double factor = -1.0;
  };
  static constexpr double kMinFactor = 0.1;
  static constexpr double kMaxFactor = 10.0;

  explicit ColormapTexture(int n);
  ~ColormapTexture();
  ColormapTexture(const ColormapTexture&) = delete;
  ColormapTexture& operator=(const ColormapTexture&) = delete;

  // Makes the map current for these settings. Leaves the context's default framebuffer bound.
  void generate(QOpenGLExtraFunctions& gl, const DrawParameters& params);
  // GL name of the map's texture; valid after a generate.
  unsigned texture() const;
  // How many times the map was rendered (for tests).
  int generation() const { return m_generation; }
  const Colors& colors() const { return m_colors; }

private:
  int m_n;
  Colors m_colors;
  QOpenGLShaderProgram m_program;
  QOpenGLVertexArrayObject m_vao;
  std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
  openGL_primitives::RectVBO m_quad;
  int m_resolution = -1;
  int m_factor = -1;
  int m_colors_bg = -1;
  int m_colors_f = -1;
  int m_colors_b = -1;
  int m_colors_c = -1;
  int m_generation = 0;
};

}  // namespace data_draw
