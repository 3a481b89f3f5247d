#include "data_draw/draw_ultrasound.h"

#include "areas/area_draw.h"
#include "data/data.h"
#include "data/enum_ultrasound_data.h"
#include "data/time_logger.h"
#include "data_draw/draw_request.h"
#include "data_draw/echo_merger.h"
#include "data_draw/echo_raster.h"
#include "data_draw/echo_raster_pass.h"
#include "openGL_primitives/render_pass_guard.h"
#include "openGL_primitives/shader_builder.h"
#include "openGL_primitives/vbo_binder.h"

#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

// Resources of a static library are registered by name, outside any namespace.
static void init_shader_resources()
{
  Q_INIT_RESOURCE(shaders);
}

namespace data_draw {

namespace {

const float kCorners[8] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};

// The raster is used when the tile has at least one echo per this many pixels.
constexpr size_t kPixelsPerEcho = 32;
// Instances drawn between two flushes of the instance layer (see draw_instances).
constexpr size_t kInstancesPerFlush = 8192;

int64_t clamp_int32(int64_t value)
{
  return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max());
}

// A ground entry as one instance: its start and its signed length. Both ends are the server's own
// int32 values, so the length is taken in 64 bits; one that does not fit 32 bits (start 2e9, end
// -2e9) is first cut to [from, to], the part of the coordinate axis the tile can show, so that
// the instance keeps the same pixels and neither this sum nor the shader's overflows.
DrawUltrasound::DrawItem ground_item(const quorvex_data_lib::Ultrasound::Ground& g, int64_t from,
                                     int64_t to)
{
  int64_t start = g.start;
  int64_t end = g.end;
  if (clamp_int32(end - start) != end - start) {
    start = std::clamp(start, from, to);
    end = std::clamp(end, from, to);
  }
  const int64_t len = clamp_int32(end - start);
  return {static_cast<int32_t>(start), static_cast<int32_t>(len), g.delay, g.ampl};
}

}  // namespace

DrawUltrasound::DrawUltrasound(QOpenGLExtraFunctions& gl, const EchoDrawing& echoes)
    : m_gl(gl), m_echoes(echoes), m_vbo_data(QOpenGLBuffer::VertexBuffer),
      m_vbo_rect(QOpenGLBuffer::VertexBuffer), m_merger(std::make_unique<EchoMerger>()),
      m_raster(std::make_unique<EchoRaster>())
{
  init_shader_resources();
  openGL_primitives::ShaderBuilder::build(m_program, "DrawUltrasound")
      .compileFile(QOpenGLShader::Vertex, ":/shaders/ultrasound_shader_vertex.glsl")
      .compileFile(QOpenGLShader::Fragment, ":/shaders/ultrasound_shader_fragment.glsl")
      .link()
      .uniform("aDelays", m_delays)
      .uniform("aCoords", m_coords)
      .uniform("aArea", m_area)
      .uniform("aPtSize", m_pt_size)
      .uniform("aScreenSize", m_screen_size)
      .uniform("aTrend", m_trend)
      .uniform("aAmpl", m_ampl)
      .uniform("aShift", m_shift)
      .uniform("aUnitPtSize", m_unit_pt_size);
  if (!m_vbo_data.create() || !m_vbo_rect.create())
    throw std::runtime_error("Failed to create VBO in DrawUltrasound");
  m_vbo_data.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  m_vbo_rect.setUsagePattern(QOpenGLBuffer::StaticDraw);
  if (!m_vao.create())
    throw std::runtime_error("Failed to create VAO in DrawUltrasound");
  // How close to a pixel centre an echo's edge may come for its pixels to be certain.
  GLint subpixel_bits = 0;
  m_gl.glGetIntegerv(GL_SUBPIXEL_BITS, &subpixel_bits);
  m_margin = EchoMerger::MarginForSubpixelBits(subpixel_bits);
  QOpenGLVertexArrayObject::Binder vao(&m_vao);
  {
    openGL_primitives::VboBinder bind(m_gl, m_vbo_data, "DrawUltrasound m_vbo_data");
    const int stride = sizeof(DrawItem);
    m_gl.glVertexAttribIPointer(0, 2, GL_INT, stride, nullptr);
    m_gl.glVertexAttribIPointer(1, 1, GL_SHORT, stride, reinterpret_cast<void*>(8));
    m_gl.glVertexAttribIPointer(2, 1, GL_SHORT, stride, reinterpret_cast<void*>(10));
    for (GLuint location : {0u, 1u, 2u}) {
      m_gl.glEnableVertexAttribArray(location);
      m_gl.glVertexAttribDivisor(location, 1);
    }
  }
  {
    openGL_primitives::VboBinder bind(m_gl, m_vbo_rect, "DrawUltrasound m_vbo_rect");
    m_vbo_rect.allocate(kCorners, sizeof(kCorners));
    m_gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    m_gl.glEnableVertexAttribArray(3);
  }
}

DrawUltrasound::~DrawUltrasound() = default;

void DrawUltrasound::fetch_data(Data& data, const DrawRequest& request)
{
  TimeLogger<DrawUltrasound, __LINE__> timer(kTimingSites, "fetch_data", 5000);
  for (auto& [key, channel] : m_channels) {
    channel->items.clear();
    channel->trend = 0;
  }
  timer.checkpoint(__LINE__, "clear");
  data::EnumUltrasoundData enumerator(data, *request.processing, request.held);
  enumerator.SetChannels(request.visible);
  enumerator.SetCoords(request.mm_start, request.mm_start + request.mm_length, *request.shifts);
  timer.checkpoint(__LINE__, "SetCoords");
  enumerator.EnumData([this, &data, &request](const data::ChannelKey& key,
                                              const data::Channel& info,
                                              const data::EnumUltrasoundData::Samples& samples,
                                              const data::EnumUltrasoundData::Grounds& grounds) {
    const int trend = data.get_trend(key);
    if (trend == 0)
      return;
    auto& entry = m_channels[key];
    if (!entry) {
      entry = std::make_unique<Channel>();
      entry->delay_offset = info.pep_delay + info.const_delay;
    }
    entry->trend = trend;
    auto& items = entry->items;
    // A coarse tile gathers hundreds of blocks: growing to the exact size at each one would copy
    // the whole list once per block.
    const size_t needed = items.size() + samples.size() + grounds.size();
    if (needed > items.capacity())
      items.reserve(std::max(needed, 2 * items.capacity()));
    for (const auto& s : samples)
      items.push_back({s.coord, 0, s.delay, s.ampl});
    // The tile's coordinates as recorded (drawn at coordinate - shift), a tile's length beyond
    // either side, within int32.
    const int64_t shifted = int64_t{request.mm_start} + request.shifts->get(key, 0);
    const int64_t from = clamp_int32(shifted - request.mm_length);
    const int64_t to = clamp_int32(shifted + 2 * int64_t{request.mm_length});
    for (const auto& g : grounds)
      items.push_back(ground_item(g, from, to));
  });
  timer.checkpoint(__LINE__, "EnumData");
}

bool DrawUltrasound::use_raster(size_t echoes, int width, int height) const
{
  switch (m_echoes.layer) {
  case EchoDrawing::Layer::instances:
    return false;
  case EchoDrawing::Layer::raster:
    return true;
  case EchoDrawing::Layer::automatic:
    break;
  }
  // The raster costs a pass over its pixels whatever it holds; instances cost per echo.
  return echoes * kPixelsPerEcho >= static_cast<size_t>(width) * static_cast<size_t>(height);
}

void DrawUltrasound::draw_instances(const ChannelDraw& draw, const std::vector<DrawItem>& items)
{
  if (items.empty())
    return;
  m_program.setUniformValue(m_delays, QVector2D(draw.delays.first, draw.delays.second));
  m_program.setUniformValue(m_area, QVector2D(draw.area.first, draw.area.second));
  m_gl.glUniform1i(m_trend, draw.channel->trend == 1 ? 1 : -1);
  m_gl.glUniform1i(m_shift, draw.shift);
  {
    openGL_primitives::VboBinder bind(m_gl, m_vbo_data, "DrawUltrasound m_vbo_data");
    m_vbo_data.allocate(items.data(), static_cast<int>(items.size() * sizeof(DrawItem)));
  }
  m_gl.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(items.size()));
  m_last_instances += items.size();
  // A software renderer bins every triangle of a frame before it rasterises any, and its bins
  // grow with the instances drawn: a tile of a few hundred thousand echoes would hold tens of MiB
  // of them at once, kept afterwards by the allocator. Handing the work over in parts bounds
  // that; the pixels are the same, as GL draws in order whatever the flushes.
  m_unflushed += items.size();
  if (m_unflushed >= kInstancesPerFlush) {
    m_gl.glFlush();
    m_unflushed = 0;
  }
}

void DrawUltrasound::Draw(Data& data, const DrawRequest& request)
{
  fetch_data(data, request);
  m_last_instances = 0;
  m_last_rastered = 0;

  m_draws.clear();
  size_t echoes = 0;
  for (const auto& [key, channel] : m_channels) {
    if (channel->items.empty() || !request.visible.contains(key))
      continue;
    const auto delays = request.draw->GetDelays(key, channel->delay_offset);
    const auto area = request.draw->GetPosition(key);
    if (!delays || !area)
      continue;
    m_draws.push_back({channel.get(), request.shifts->get(key, 0), *delays, *area});
    echoes += channel->items.size();
  }
  const auto geometry = [this, &request](const ChannelDraw& draw) {
    EchoMerger::Geometry g;
    g.mm_start = request.mm_start;
    g.mm_length = request.mm_length;
    g.shift = draw.shift;
    g.width = request.size.width();
    g.height = request.size.height();
    g.pt_size = static_cast<GLfloat>(request.params->ptsize_max);
    g.delay_top = static_cast<float>(draw.delays.first);
    g.delay_bottom = static_cast<float>(draw.delays.second);
    g.area_top = static_cast<float>(draw.area.first);
    g.area_bottom = static_cast<float>(draw.area.second);
    g.margin = m_margin;
    return g;
  };

  const bool raster =
      !m_draws.empty() && use_raster(echoes, request.size.width(), request.size.height());
  if (raster) {
    // Everything the raster can take goes into one quad; what it leaves is drawn below.
    m_raster->begin(request.size.width(), request.size.height());
    if (m_rest.size() < m_draws.size())
      m_rest.resize(m_draws.size());
    for (size_t i = 0; i < m_draws.size(); ++i)
      m_raster->add(geometry(m_draws[i]), m_draws[i].channel->trend == 1 ? 1 : 0,
                    m_draws[i].channel->items, m_rest[i]);
    if (!m_raster_pass)
      m_raster_pass = std::make_unique<EchoRasterPass>(m_gl);
    m_raster_pass->Draw(*m_raster);
    m_last_rastered = m_raster->taken();
  }

  openGL_primitives::RenderPassGuard guard(m_gl);
  m_program.bind();
  m_program.setUniformValue(m_pt_size, static_cast<GLfloat>(request.params->ptsize_max));
  m_program.setUniformValue(m_screen_size, QVector2D(request.size.width(), request.size.height()));
  m_program.setUniformValue(m_ampl, QVector2D(0, 255));
  m_program.setUniformValue(m_unit_pt_size, QVector2D(1, 1));
  m_gl.glUniform2i(m_coords, request.mm_start, request.mm_length);
  m_vao.bind();
  m_gl.glEnable(GL_BLEND);
  m_gl.glBlendEquation(GL_MAX);

  for (size_t i = 0; i < m_draws.size(); ++i) {
    const ChannelDraw& draw = m_draws[i];
    if (raster) {
      draw_instances(draw, m_rest[i]);
    } else if (m_echoes.merge) {
      m_merger->merge(geometry(draw), draw.channel->items, m_merged);
      draw_instances(draw, m_merged);
    } else {
      draw_instances(draw, draw.channel->items);
    }
  }

  m_gl.glBlendEquation(GL_FUNC_ADD);
  m_gl.glDisable(GL_BLEND);
  m_program.release();
  m_vao.release();
}

}  // namespace data_draw
