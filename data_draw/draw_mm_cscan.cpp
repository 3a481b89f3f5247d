/*
 * Paints the magnetic samples as a coloured field, one triangle mesh per rail. Draw first calls
 * set_data, which empties the meshes and refills them block by block through the enumerator's
 * callback and RailData::append_data; it then binds program, ramp texture and buffers and draws
 * rail after rail. The rails share one vertex and one index buffer, so a rail must be uploaded and
 * drawn before the next one is uploaded. The meshes hold coordinates as recorded; the lane's shift
 * is added in the vertex shader.
 */
#include "data_draw/draw_mm_cscan.h"

#include "areas/area_draw.h"
#include "data/data.h"
#include "data/enum_magnetic_data.h"
#include "data/time_logger.h"
#include "data_draw/draw_request.h"
#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"

#include <QOpenGLExtraFunctions>
#include <QVector2D>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace data_draw {

namespace {

// hPos 0 lands on aArea.y and 1 on aArea.x, both counted in pixels from the top. The ramp is read
// per vertex, so it is the colour, not the value, that is interpolated across a triangle. With
// aValueRange (50, 100) a sample of 100 gives a = 0.5 and texture coordinate 0.75.
const char* kVertex = R"(
layout(location = 0) in int xPos;
layout(location = 1) in float hPos;
layout(location = 2) in float aVal;
uniform vec2 aArea;
uniform ivec2 aCoords;
uniform vec2 aScreenSize;
uniform vec2 aValueRange;
uniform sampler2D colormap;
uniform int aShift;
out vec4 ch_color;
void main()
{
  highp float y0 = 1.0 - 2.0 * aArea.x / aScreenSize.y;
  highp float y1 = 1.0 - 2.0 * aArea.y / aScreenSize.y;
  highp float x = float(xPos - aCoords.x + aShift) / float(aCoords.y) * 2.0 - 1.0;
  highp float y = y1 + (y0 - y1) * hPos;
  highp float a = clamp((aVal - aValueRange.x) / aValueRange.y, -1.0, 1.0);
  ch_color = texture(colormap, vec2(a / 2.0 + 0.5, 0.5));
  gl_Position = vec4(x, y, 0.0, 1.0);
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

// Appends one mesh row: a point per column, value 0 where the channel has no sample.
void copy_channels(const std::vector<int32_t>& x, float h, const std::vector<int32_t>& samples,
                   std::vector<MultimagneticCScan::Point>& points)
{
  // A row needs x.size() points even from a shorter channel, because append_data reaches the next
  // row by adding that length to an index.
  for (std::size_t j = 0; j < x.size(); ++j)
    points.push_back({x[j], h, j < samples.size() ? static_cast<float>(samples[j]) : 0.f});
}

}  // namespace

// Each pair of neighbouring rows becomes one zigzag of the strip; the points follow, row by row,
// in the order the indices assume. Two channels of 3 samples in an empty mesh give 0 3 1 4 2 5 5;
// the next such block starts at point 6 and adds 6 6 9 7 10 8 11 11.
void MultimagneticCScan::RailData::append_data(
    int block_start, int block_len,
    small_span<const quorvex_data_lib::Multimagnetic::Channel> group)
{
  const std::size_t b = group.size();
  if (b == 0)
    return;
  std::size_t n = 0;
  for (const auto& channel : group)
    n = std::max(n, channel.data.size());
  if (n < 3)
    return;
  // A single row has no area, so a lone channel is entered twice, at heights 0 and 1.
  const std::size_t rows = std::max<std::size_t>(b, 2);
  // Indices count from the start of the rail's points, so the base must be read before this
  // block's points are appended.
  const uint32_t base = static_cast<uint32_t>(m_points.size());
  for (std::size_t r = 0; r + 1 < rows; ++r) {
    const uint32_t i = base + static_cast<uint32_t>(r * n);
    // This repeated first index and the repeated last one below form zero-area triangles that hide
    // the jump between rows and blocks. The very first row has nothing before it to join.
    if (i != 0)
      m_indexes.push_back(i);
    for (std::size_t j = 0; j < n; ++j) {
      m_indexes.push_back(i + static_cast<uint32_t>(j));
      m_indexes.push_back(i + static_cast<uint32_t>(j + n));
    }
    m_indexes.push_back(m_indexes.back());
  }
  std::vector<int32_t> x(n);
  // A block of 10 mm with 4 samples has a step of 2.5 and puts them at offsets 0, 3, 5 and 8.
  const float step = static_cast<float>(block_len) / static_cast<float>(n);
  for (std::size_t j = 0; j < n; ++j)
    x[j] = block_start + static_cast<int32_t>(std::floor(static_cast<float>(j) * step + 0.5f));
  // Three channels get heights 0, 0.5 and 1. rows is at least 2, so the divisor is never 0.
  for (std::size_t k = 0; k < b; ++k)
    copy_channels(x, static_cast<float>(k) / static_cast<float>(rows - 1), group[k].data, m_points);
  if (b == 1)
    copy_channels(x, 1.f, group[0].data, m_points);
}

// Expects the program, the vertex array and both buffers to be bound. allocate refills the same
// buffer objects, so the attribute pointers set in the constructor stay valid.
void MultimagneticCScan::RailData::draw(QOpenGLExtraFunctions& gl, QOpenGLBuffer& vbo,
                                        QOpenGLBuffer& ibo) const
{
  if (m_points.empty() || m_indexes.empty())
    return;
  vbo.allocate(m_points.data(), static_cast<int>(m_points.size() * sizeof(Point)));
  ibo.allocate(m_indexes.data(), static_cast<int>(m_indexes.size() * sizeof(uint32_t)));
  gl.glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(m_indexes.size()), GL_UNSIGNED_INT,
                    nullptr);
}

void MultimagneticCScan::RailData::clear()
{
  m_points.clear();
  m_indexes.clear();
}

MultimagneticCScan::Colormap::Colormap(QOpenGLExtraFunctions& gl) : m_texture(gl) {}

unsigned MultimagneticCScan::Colormap::texture(const DrawParameters& params)
{
  const std::vector<QColor> colors = {params.color_mm_cscan_0, params.color_mm_cscan_1,
                                      params.background, params.color_mm_cscan_2,
                                      params.color_mm_cscan_3};
  // m_colors starts empty, so the first call uploads in any case.
  if (colors == m_colors)
    return m_texture.texture();
  m_colors = colors;
  unsigned char bytes[15];
  for (int i = 0; i < 5; ++i) {
    bytes[3 * i] = static_cast<unsigned char>(colors[i].redF() * 255);
    bytes[3 * i + 1] = static_cast<unsigned char>(colors[i].greenF() * 255);
    bytes[3 * i + 2] = static_cast<unsigned char>(colors[i].blueF() * 255);
  }
  m_texture.SetResolution(QSize(5, 1), bytes);
  ++m_uploads;
  return m_texture.texture();
}

MultimagneticCScan::MultimagneticCScan(QOpenGLExtraFunctions& gl)
    : m_gl(gl), m_vbo(QOpenGLBuffer::VertexBuffer), m_ibo(QOpenGLBuffer::IndexBuffer),
      m_colormap(gl)
{
  m_vbo.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  m_ibo.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  openGL_primitives::ShaderBuilder::from_sources(m_program, "MultimagneticCScan", kVertex,
                                                 kFragment)
      .uniform("aArea", m_area)
      .uniform("aCoords", m_coords)
      .uniform("aScreenSize", m_screen_size)
      .uniform("aShift", m_shift)
      .uniform("aValueRange", m_value_range);
  if (!m_vbo.create() || !m_ibo.create())
    throw std::runtime_error("MultimagneticCScan failed m_vbo.create or m_ibo.create");
  if (!m_vao.create())
    throw std::runtime_error("MultimagneticCScan failed m_vao.create");
  // The vertex array records each attribute pointer together with the vertex buffer bound at that
  // moment, so both must be bound before the pointers are set.
  QOpenGLVertexArrayObject::Binder vao(&m_vao);
  m_vbo.bind();
  const int stride = sizeof(Point);
  // The integer variant keeps the coordinate an int in the shader. As a float it would lose whole
  // millimetres above 16777216, before aCoords.x is subtracted. The byte offsets 0, 4 and 8 follow
  // the layout of Point.
  m_gl.glVertexAttribIPointer(0, 1, GL_INT, stride, nullptr);
  m_gl.glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4));
  m_gl.glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8));
  for (GLuint location : {0u, 1u, 2u})
    m_gl.glEnableVertexAttribArray(location);
  m_vbo.release();
}

void MultimagneticCScan::set_data(Data& data, const shifts::Values& shifts, int mm_start,
                                  int mm_length, const data::BlockHold* held)
{
  // Rails stay in the map with empty meshes, so a rail without blocks in the new range draws
  // nothing instead of its old samples.
  for (auto& [rail, rail_data] : m_rails)
    rail_data.clear();
  data::EnumMagneticData enumerator(data, held);
  enumerator.SetCoord(mm_start, mm_start + mm_length, shifts);
  enumerator.EnumData(
      true, true,
      [this](int32_t block_start, int32_t block_len, data::EnumMagneticData::Span group) {
        if (group.empty())
          return;
        m_rails[group[0].rail].append_data(block_start, block_len, group);
      });
}

void MultimagneticCScan::Draw(Data& data, const DrawRequest& request)
{
  TimeLogger<MultimagneticCScan, __LINE__> timer(kTimingSites, "MultimagneticCScan::Draw", 5000);
  set_data(data, *request.shifts, request.mm_start, request.mm_length, request.held);
  timer.checkpoint(__LINE__, "set_data");

  const DrawParameters& params = *request.params;
  openGL_primitives::RenderPassGuard guard(m_gl);
  m_program.bind();
  m_program.setUniformValue(m_screen_size, QVector2D(request.size.width(), request.size.height()));
  m_gl.glUniform2i(m_coords, request.mm_start, request.mm_length);
  // The colormap sampler is not set here and relies on the default uniform value 0, which means
  // this texture unit.
  m_gl.glActiveTexture(GL_TEXTURE0);
  m_gl.glBindTexture(GL_TEXTURE_2D, m_colormap.texture(params));
  timer.checkpoint(__LINE__, "uniform");
  if (!m_vao.isCreated() && !m_vao.create())
    throw std::runtime_error("MultimagneticCScan failed m_vao.create");
  m_vao.bind();
  m_vbo.bind();
  m_ibo.bind();
  timer.checkpoint(__LINE__, "prep");
  for (const auto& [rail, rail_data] : m_rails) {
    const data::ChannelKey lane{rail, 30};
    const auto area = request.draw->GetPosition(lane);
    if (!area || !request.visible.contains(lane))
      continue;
    m_program.setUniformValue(m_area, QVector2D(area->first, area->second));
    // The shader divides by the amplitude, so anything below 1 is taken as 1.
    m_program.setUniformValue(m_value_range,
                              QVector2D(params.mm_zero, std::max(params.mm_ampl, 1)));
    m_gl.glUniform1i(m_shift, request.shifts->get(lane, 0));
    rail_data.draw(m_gl, m_vbo, m_ibo);
  }
  timer.checkpoint(__LINE__, "draw");
  m_vbo.release();
  m_program.release();
  // The index buffer binding belongs to the vertex array object: release it while bound.
  m_ibo.release();
  m_vao.release();
}

}  // namespace data_draw
