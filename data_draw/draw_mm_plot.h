#pragma once

#include "channels/channel_key.h"
#include "data/small_span.h"
#include "quorvex_data_lib/records.h"
#include "shifts/shifts.h"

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

// Curves of the multimagnetic channels inside each rail's magnetic lane (the band of key
// {rail, 30}, which also gives the lane's visibility and shift; samples are drawn at p + shift).
// mm_mode 1 and 2: one mean curve per rail, shaded from color_mm_mean to color_mm_mean_hot where
// the channels disagree; mode 2 first draws the dispersion curve in color_mm_mean_disp. Any other
// mode: one curve per channel on its own zero line, in a colour of a fixed table. mm_ampl away
// from mm_zero moves a curve by half the lane; curves are clamped to the lane. Consecutive blocks
// are not joined. Created, used and destroyed with the view's context current.
class MultimagneticPlot
{
public:
  // One plot point as uploaded: 12 bytes.
  struct Point
  {
    float mean;  // sum while a block accumulates
    float var;   // sum of squares while a block accumulates
    int32_t pos;
  };
  static_assert(sizeof(Point) == 12);

  struct ChannelData
  {
    // Appends one block of one group (a rail or a channel); returns the bytes of points appended.
    std::size_t set_block(int block_start,
                          small_span<const quorvex_data_lib::Multimagnetic::Channel> group);
    void clear();
    void fill_vbo(QOpenGLBuffer& vbo) const;
    void draw(QOpenGLExtraFunctions& gl) const;

    std::vector<Point> points;
    std::vector<uint32_t> segments;  // points per enumerated block
  };

  explicit MultimagneticPlot(QOpenGLExtraFunctions& gl);
  MultimagneticPlot(const MultimagneticPlot&) = delete;
  MultimagneticPlot& operator=(const MultimagneticPlot&) = delete;

  void Draw(Data& data, const DrawRequest& request);
  void prepare_channels(Data& data, const shifts::Values& shifts, int mm_start, int mm_length,
                        bool per_rail, const data::BlockHold* held = nullptr);
  const std::map<data::ChannelKey, ChannelData>& channels() const { return m_channels; }

private:
  QOpenGLExtraFunctions& m_gl;
  QOpenGLShaderProgram m_program;
  QOpenGLBuffer m_vbo;
  QOpenGLVertexArrayObject m_vao;
  std::map<data::ChannelKey, ChannelData> m_channels;
  int m_area = -1;
  int m_coords = -1;
  int m_screen_size = -1;
  int m_color1 = -1;
  int m_color2 = -1;
  int m_ch_offset = -1;
  int m_value_range = -1;
  int m_disp_max = -1;
  int m_disp = -1;
  int m_shift = -1;
};

}  // namespace data_draw
