#pragma once

#include "data/small_span.h"
#include "openGL_primitives/texture.h"
#include "quorvex_data_lib/records.h"
#include "settings/draw_parameters.h"
#include "shifts/shifts.h"

#include <QColor>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <cstdint>
#include <map>
#include <vector>

class Data;
class QOpenGLExtraFunctions;

namespace data {
class BlockHold;
}

namespace data_draw {

struct DrawRequest;

// The C-scan of the multimagnetic channels (mm_mode 3): every rail's magnetic lane (band of key
// {rail, 30}) painted as a coloured field, one row per channel from the lane's bottom (lowest
// number) to its top, one column per sample spread evenly over its block, coloured from a
// five-stop ramp around mm_zero (color_mm_cscan_0, _1, background, _2, _3; the pure stops at
// -0.8, -0.4, 0, 0.4, 0.8 of mm_ampl) and blended between neighbours. Samples are drawn at
// p + shift of the lane key. One draw call per rail. Created, used and destroyed with the view's
// context current.
class MultimagneticCScan
{
public:
  // One mesh vertex as uploaded: 12 bytes.
  struct Point
  {
    int32_t x;    // coordinate as recorded, mm
    float h;      // height in the lane, 0 (bottom) to 1 (top)
    float value;  // sample value
  };
  static_assert(sizeof(Point) == 12);

  struct RailData
  {
    // Appends one block of one rail; a block whose longest channel has fewer than 3 samples adds
    // nothing.
    void append_data(int block_start, int block_len,
                     small_span<const quorvex_data_lib::Multimagnetic::Channel> group);
    void draw(QOpenGLExtraFunctions& gl, QOpenGLBuffer& vbo, QOpenGLBuffer& ibo) const;
    void clear();
    bool empty() const { return m_points.empty(); }

    std::vector<Point> m_points;
    std::vector<uint32_t> m_indexes;  // one triangle strip, blocks and rows joined degenerately
  };

  // The five-stop colour ramp as a 5 x 1 texture, uploaded again only when a colour changed.
  class Colormap
  {
  public:
    explicit Colormap(QOpenGLExtraFunctions& gl);
    unsigned texture(const DrawParameters& params);
    int uploads() const { return m_uploads; }

  private:
    std::vector<QColor> m_colors;
    openGL_primitives::Texture m_texture;
    int m_uploads = 0;
  };

  explicit MultimagneticCScan(QOpenGLExtraFunctions& gl);
  MultimagneticCScan(const MultimagneticCScan&) = delete;
  MultimagneticCScan& operator=(const MultimagneticCScan&) = delete;

  void Draw(Data& data, const DrawRequest& request);
  void set_data(Data& data, const shifts::Values& shifts, int mm_start, int mm_length,
                const data::BlockHold* held = nullptr);

  const std::map<int, RailData>& rails() const { return m_rails; }
  const Colormap& colormap() const { return m_colormap; }

private:
  QOpenGLExtraFunctions& m_gl;
  QOpenGLShaderProgram m_program;
  QOpenGLBuffer m_vbo;
  QOpenGLVertexArrayObject m_vao;
  QOpenGLBuffer m_ibo;
  std::map<int, RailData> m_rails;
  Colormap m_colormap;
  int m_area = -1;
  int m_coords = -1;
  int m_screen_size = -1;
  int m_value_range = -1;
  int m_shift = -1;
};

}  // namespace data_draw
