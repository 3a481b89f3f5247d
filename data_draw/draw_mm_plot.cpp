/*
 * Turns magnetic samples into line strips, one per group of channels, and draws them. Draw calls
 * prepare_channels, which empties the stored curves and refills them through
 * ChannelData::set_block; each point carries the mean and variance of its group, and the vertex
 * shader turns these into height and colour. The curves share one vertex buffer, so each must be
 * uploaded and drawn before the next is uploaded. The segment counts of a curve add up to its
 * number of points, which lets ChannelData::draw find where each block starts.
 */
#include "data_draw/draw_mm_plot.h"

#include "areas/area_draw.h"
#include "data/data.h"
#include "data/enum_magnetic_data.h"
#include "data_draw/draw_request.h"
#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"

#include <QOpenGLExtraFunctions>
#include <QVector2D>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>

namespace data_draw {

namespace {

// With aDisp above 0 the height is the standard deviation measured up from the lane's bottom;
// otherwise it is the mean around the lane's middle, moved by aChOffset. With aValueRange (50,
// 100) and no offset a mean of 100 gives 0.5, so t = 0.75. The clamp comes after the offset, which
// keeps shifted curves inside the lane too.
const char* kVertex = R"(
layout(location = 0) in int in_pos;
layout(location = 1) in float in_ampl;
layout(location = 2) in float in_dist;
uniform vec2 aArea;
uniform ivec2 aCoords;
uniform vec2 aScreenSize;
uniform vec4 aColor1;
uniform vec4 aColor2;
uniform float aChOffset;
uniform vec2 aValueRange;
uniform float aDispMax;
uniform int aDisp;
uniform int aShift;
out vec4 ch_color;
void main()
{
  highp float y0 = 1.0 - 2.0 * aArea.x / aScreenSize.y;
  highp float y1 = 1.0 - 2.0 * aArea.y / aScreenSize.y;
  highp float x = float(in_pos - aCoords.x + aShift) / float(aCoords.y) * 2.0 - 1.0;
  // The variance comes from float sums; it is never negative here.
  highp float d = clamp(sqrt(max(in_dist, 0.0)) / aDispMax, 0.0, 1.0);
  highp float t;
  if (aDisp > 0) {
    t = d;
    ch_color = aColor1;
  } else {
    t = clamp((in_ampl - aValueRange.x) / aValueRange.y + aChOffset, -1.0, 1.0) * 0.5 + 0.5;
    ch_color = mix(aColor1, aColor2, d);
  }
  gl_Position = vec4(x, y1 + (y0 - y1) * t, 0.0, 1.0);
}
)";

const char* kFragment = R"(
in vec4 ch_color;
out vec4 FragColor;
void main()
{
  FragColor = ch_color;
}
)";

// Every rail's channel numbers the renderer holds, for colours and zero lines in mode 0.
class Channel2Rail
{
public:
  // The map keeps keys whose curves are empty, so those channels are counted as well. Colours and
  // zero lines therefore do not jump when a channel has no samples in the current range.
  explicit Channel2Rail(const std::map<data::ChannelKey, MultimagneticPlot::ChannelData>& channels)
  {
    for (const auto& [key, data] : channels)
      m_rails[key.rail].insert(key.num);
  }
  // Position of the channel among its rail's numbers, and how many the rail has.
  std::pair<int, int> index(const data::ChannelKey& key) const
  {
    // The key must come from the map given to the constructor; at throws for an unknown rail.
    const auto& numbers = m_rails.at(key.rail);
    return {static_cast<int>(std::distance(numbers.begin(), numbers.find(key.num))),
            static_cast<int>(numbers.size())};
  }
  static QColor get_color(int index)
  {
    static const QColor colors[5] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(100, 200, 100),
                                     QColor(0, 255, 255), QColor(0, 0, 255)};
    // The sixth channel of a rail gets the first colour again. The index must not be negative.
    return colors[index % 5];
  }

private:
  std::map<int, std::set<int>> m_rails;
};

}  // namespace

// Each point combines the samples of equal index across the group. Two channels with samples 3 and
// 5 give sums 8 and 34, so mean 4 and variance 17 - 16 = 1. A group of one channel has variance 0.
std::size_t MultimagneticPlot::ChannelData::set_block(
    int block_start, small_span<const quorvex_data_lib::Multimagnetic::Channel> group)
{
  if (group.empty()) {
    segments.push_back(0);
    return 0;
  }
  // The shortest channel sets the length, so every mean covers the whole group and no index runs
  // past a channel's end.
  std::size_t n = group[0].data.size();
  for (const auto& channel : group)
    n = std::min(n, channel.data.size());
  // The first channel's step places the points of the whole group.
  const int step = group[0].step_mm;
  const std::size_t base = points.size();
  // Sums in double: float sums of squares of large samples lose the difference that the variance
  // is, and it could even come out negative.
  std::vector<double> sum(n, 0.0);
  std::vector<double> sumsq(n, 0.0);
  for (const auto& channel : group)
    for (std::size_t i = 0; i < n; ++i) {
      const double v = channel.data[i];
      sum[i] += v;
      sumsq[i] += v * v;
    }
  const double m = static_cast<double>(group.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double mean = sum[i] / m;
    // Where the channels agree, rounding can leave the difference slightly below 0, hence the
    // lower bound.
    const double var = std::max(sumsq[i] / m - mean * mean, 0.0);
    // In 64 bits, then saturated: a point never wraps around, whatever start and step a block
    // carries (the conversion refuses a reply whose last sample leaves int32).
    const int64_t pos = int64_t{block_start} + static_cast<int64_t>(i) * step;
    points.push_back(
        {static_cast<float>(mean), static_cast<float>(var),
         static_cast<int32_t>(std::clamp<int64_t>(pos, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()))});
  }
  segments.push_back(static_cast<uint32_t>(n));
  return (points.size() - base) * sizeof(Point);
}

void MultimagneticPlot::ChannelData::clear()
{
  points.clear();
  segments.clear();
}

// For an empty curve the buffer keeps the previous curve's points. That does no harm, since draw
// then finds no segment with points.
void MultimagneticPlot::ChannelData::fill_vbo(QOpenGLBuffer& vbo) const
{
  if (points.empty())
    return;
  vbo.allocate(points.data(), static_cast<int>(points.size() * sizeof(Point)));
}

// Expects this curve's fill_vbo to be the last upload to the buffer, and the vertex array to be
// bound. Segments 3, 0, 2 draw points 0 to 2 and 3 to 4 as separate strips; the empty one issues
// no call.
void MultimagneticPlot::ChannelData::draw(QOpenGLExtraFunctions& gl) const
{
  GLint first = 0;
  for (uint32_t count : segments) {
    if (count)
      gl.glDrawArrays(GL_LINE_STRIP, first, static_cast<GLsizei>(count));
    first += static_cast<GLint>(count);
  }
}

MultimagneticPlot::MultimagneticPlot(QOpenGLExtraFunctions& gl)
    : m_gl(gl), m_vbo(QOpenGLBuffer::VertexBuffer)
{
  openGL_primitives::ShaderBuilder::from_sources(m_program, "MultimagneticPlot", kVertex, kFragment)
      .uniform("aArea", m_area)
      .uniform("aCoords", m_coords)
      .uniform("aScreenSize", m_screen_size)
      .uniform("aColor1", m_color1)
      .uniform("aColor2", m_color2)
      .uniform("aDisp", m_disp)
      .uniform("aChOffset", m_ch_offset)
      .uniform("aDispMax", m_disp_max)
      .uniform("aShift", m_shift)
      .uniform("aValueRange", m_value_range);
  if (!m_vbo.create())
    throw std::runtime_error("MultimagneticPlot failed m_vbo.create");
  m_vbo.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  if (!m_vao.create())
    throw std::runtime_error("MultimagneticPlot failed m_vao.create");
  QOpenGLVertexArrayObject::Binder vao(&m_vao);
  m_vbo.bind();
  const int stride = sizeof(Point);
  // The position is location 0 in the shader but the last member of Point, hence byte 8. A change
  // to Point's layout must be repeated in these three offsets.
  m_gl.glVertexAttribIPointer(0, 1, GL_INT, stride, reinterpret_cast<void*>(8));
  m_gl.glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride, nullptr);
  m_gl.glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4));
  for (GLuint location : {0u, 1u, 2u})
    m_gl.glEnableVertexAttribArray(location);
  m_vbo.release();
}

void MultimagneticPlot::prepare_channels(Data& data, const shifts::Values& shifts, int mm_start,
                                         int mm_length, bool per_rail, const data::BlockHold* held)
{
  for (auto& [key, channel] : m_channels)
    channel.clear();
  data::EnumMagneticData enumerator(data, held);
  enumerator.SetCoord(mm_start, mm_start + mm_length, shifts);
  enumerator.EnumData(true, per_rail,
                      [this](int32_t block_start, int32_t, data::EnumMagneticData::Span group) {
                        if (group.empty())
                          return;
                        // A group is filed under its first channel. With per_rail set, that one
                        // key stands for the whole rail.
                        const data::ChannelKey key{group[0].rail, group[0].ch_num};
                        m_channels[key].set_block(block_start, group);
                      });
}

void MultimagneticPlot::Draw(Data& data, const DrawRequest& request)
{
  const DrawParameters& params = *request.params;
  const int mode = params.mm_mode;
  // This also selects the grouping: prepare_channels collects whole rails for the mean modes and
  // single channels otherwise.
  const bool mean = mode == 1 || mode == 2;
  prepare_channels(data, *request.shifts, request.mm_start, request.mm_length, mean, request.held);

  openGL_primitives::RenderPassGuard guard(m_gl);
  m_program.bind();
  m_program.setUniformValue(m_screen_size, QVector2D(request.size.width(), request.size.height()));
  m_gl.glUniform2i(m_coords, request.mm_start, request.mm_length);
  m_vao.bind();
  m_vbo.bind();
  // Must be built after prepare_channels, which can add keys; index would not find a channel added
  // later.
  const Channel2Rail rails(m_channels);
  for (const auto& [key, channel] : m_channels) {
    channel.fill_vbo(m_vbo);
    const data::ChannelKey lane{key.rail, 30};
    const auto area = request.draw->GetPosition(lane);
    if (!area || !request.visible.contains(lane))
      continue;
    QColor color1;
    QColor color2;
    float offset = 0;
    if (mean) {
      color1 = params.color_mm_mean;
      color2 = params.color_mm_mean_hot;
    } else {
      const auto [idx, count] = rails.index(key);
      color1 = color2 = Channel2Rail::get_color(idx);
      // Spreads the zero lines evenly without touching the lane's edges: three channels get -0.5,
      // 0 and 0.5, a lone channel gets 0.
      offset = 2.f * (idx + 1) / (count + 1) - 1.f;
    }
    m_program.setUniformValue(m_area, QVector2D(area->first, area->second));
    m_program.setUniformValue(m_value_range,
                              QVector2D(params.mm_zero, std::max(params.mm_ampl, 1)));
    // The shader divides by this value as well, so it is kept at 1 or more.
    m_program.setUniformValue(m_disp_max, static_cast<GLfloat>(std::max(params.mm_disp, 1)));
    m_program.setUniformValue(m_ch_offset, offset);
    m_gl.glUniform1i(m_shift, request.shifts->get(lane, 0));
    // The dispersion pass comes first so that the mean curve lies on top of it.
    if (mode == 2) {
      m_program.setUniformValue(m_color1, params.color_mm_mean_disp);
      m_program.setUniformValue(m_color2, params.color_mm_mean_disp);
      m_gl.glUniform1i(m_disp, 1);
      channel.draw(m_gl);
    }
    m_program.setUniformValue(m_color1, color1);
    m_program.setUniformValue(m_color2, color2);
    // Uniforms keep their value between draw calls, so the flag set by the dispersion pass has to
    // be reset here.
    m_gl.glUniform1i(m_disp, 0);
    channel.draw(m_gl);
  }
  m_vbo.release();
  m_program.release();
  m_vao.release();
}

}  // namespace data_draw
