/*
 * Draws one tile of a recording into an OpenGL texture. Draw first holds the tile's blocks and
 * works out which are absent, then lets the ultrasound layer fill an intermediate channel texture,
 * turns that into colours in the tile texture, and lays the magnetic channels, the lines and the
 * grey gaps on top. The GL objects live in a Drawer that is made on first use and lasts until
 * Clear, while tile storage is reused through a pool of spares. Drawing needs a current GL
 * context.
 */
#include "data_draw/builder_data_texture.h"

#include "areas/area_draw.h"
#include "data/block_hold.h"
#include "data/data.h"
#include "data/time_logger.h"
#include "data_draw/builder_data_texture_drawer.h"
#include "data_draw/draw_request.h"
#include "openGL_primitives/line_holder.h"
#include "openGL_primitives/texture.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace data_draw {

namespace {

// Binds the caller's framebuffer again when a tile is left, whichever way.
class RestoreFramebuffer
{
public:
  RestoreFramebuffer(QOpenGLExtraFunctions& gl, unsigned framebuffer)
      : m_gl(gl), m_framebuffer(framebuffer)
  {}
  ~RestoreFramebuffer()
  {
    // Framebuffer 0 stands for the context's default one, whose number under Qt need not be 0 (a
    // QOpenGLWidget draws into an object of its own), so the context is asked for it.
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    m_gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer ? m_framebuffer
                                           : context     ? context->defaultFramebufferObject()
                                                         : 0);
  }
  RestoreFramebuffer(const RestoreFramebuffer&) = delete;
  RestoreFramebuffer& operator=(const RestoreFramebuffer&) = delete;

private:
  QOpenGLExtraFunctions& m_gl;
  unsigned m_framebuffer;
};

// Detaches the tile texture from the drawer's framebuffer when the tile is left.
class DetachTexture
{
public:
  explicit DetachTexture(openGL_primitives::FrameBuffer& frame_buffer)
      : m_frame_buffer(frame_buffer)
  {}
  // Texture 0 detaches. Prepare and Draw declare this object after the Binder, so it is destroyed
  // first, while the drawer's framebuffer is still bound.
  ~DetachTexture() { m_frame_buffer.AttachTexture(0, GL_COLOR_ATTACHMENT0); }
  DetachTexture(const DetachTexture&) = delete;
  DetachTexture& operator=(const DetachTexture&) = delete;

private:
  openGL_primitives::FrameBuffer& m_frame_buffer;
};

}  // namespace

// Splits a position in millimetres into groups of three digits: 12345678 gives km 12, m 12345 -
// 12000 = 345 and mm 678, so the labels are "0x00bc614e" and "012.345.678".
std::pair<std::string, std::string> BlockBorderLabels(int off)
{
  const int km = off / 1000000;
  const int m = off / 1000 - km * 1000;
  const int mm = off % 1000;
  return {fmt::format("0x{:08x}", static_cast<uint32_t>(off)),
          fmt::format("{:03}.{:03}.{:03}", km, m, mm)};
}

BuilderDataTexture::Drawer::Drawer(QOpenGLExtraFunctions& gl,
                                   openGL_primitives::TexturePool& spares,
                                   const EchoDrawing& echoes)
    : m_gl(gl), m_colormap(256), m_channel_texture(gl, &spares), m_line_drawer(gl),
      m_message_drawer(gl, true), m_frame_buffer(gl), m_multimagnetic(gl), m_ultrasound(gl, echoes)
{}

void BuilderDataTexture::Drawer::draw_block_borders(const DrawRequest& request,
                                                    openGL_primitives::LineHolder& lines)
{
  const DrawParameters& params = *request.params;
  const int S = request.mm_start;
  const int L = request.mm_length;
  const int W = request.size.width();
  m_message_drawer.SetColor(params.color_block_border, QColor(0, 0, 0, 0));
  m_message_drawer.SetAlign(openGL_primitives::MessageDrawer::Below,
                            openGL_primitives::MessageDrawer::Start);
  // For a start of 0 or more, the first border lies at or before the tile's left edge, so x can be
  // negative and a label that begins left of the tile is still drawn at its own column.
  m_message_drawer.SetSize(QSize(8, 16));
  // 64 bits: near the end of the int range the next border would wrap around.
  for (long long off = S - (S % kBlockBorderMm); off < static_cast<long long>(S) + L;
       off += kBlockBorderMm) {
    const float x = static_cast<float>(off - S) / static_cast<float>(L);
    lines.AddVerticalLine(x, params.color_block_border, openGL_primitives::LineHolder::Solid);
    // The labels stand 5 pixels right of the line, the second one 16 pixels (the text height set
    // above) below the first.
    const int column = static_cast<int>(W * x) + 5;
    const auto [hex, km] = BlockBorderLabels(static_cast<int>(off));
    m_message_drawer.Draw(request.size, QPoint(column, 5), hex);
    m_message_drawer.Draw(request.size, QPoint(column, 21), km);
  }
}

BuilderDataTexture::BuilderDataTexture(QOpenGLExtraFunctions& gl)
    : m_gl(gl), m_spares(kSpareTextures)
{}

BuilderDataTexture::~BuilderDataTexture() = default;

void BuilderDataTexture::KeepSpare(std::shared_ptr<openGL_primitives::Texture> texture)
{
  m_spares.Give(std::move(texture));
}

// Keeps the settings for a drawer made later and passes them on at once to one that exists.
void BuilderDataTexture::SetEchoDrawing(const EchoDrawing& echoes)
{
  m_echoes = echoes;
  if (m_drawer)
    m_drawer->m_ultrasound.set_echo_drawing(echoes);
}

// Also forgets an earlier failure, so the next Prepare or Draw tries to make the drawer again. The
// spares and the echo settings stay.
void BuilderDataTexture::Clear()
{
  m_drawer.reset();
  m_failed = false;
}

// A failure is thrown once and remembered: later calls return quietly without a drawer until
// Clear, which is why callers test m_drawer afterwards.
void BuilderDataTexture::create()
{
  if (m_failed || m_drawer)
    return;
  try {
    m_drawer = std::make_unique<Drawer>(m_gl, m_spares, m_echoes);
  } catch (const std::exception& e) {
    m_failed = true;
    std::cerr << "BuilderDataTexture: " << e.what() << "\n";
    throw std::runtime_error(std::string("BuilderDataTexture Failed to create drawer: ") +
                             e.what());
  }
}

// Runs the same passes as Draw on a cleared channel texture, without reading a recording. The
// colour map and channel texture are then set up for this size, and the tile texture goes to the
// spares, where Draw can take it.
void BuilderDataTexture::Prepare(const DrawParameters& params, QSize size, unsigned framebuffer)
{
  if (size.width() <= 0 || size.height() <= 0)
    return;
  create();
  if (!m_drawer)
    return;
  RestoreFramebuffer restore(m_gl, framebuffer);
  Drawer& d = *m_drawer;
  d.m_colormap.generate(m_gl, params);
  m_gl.glViewport(0, 0, size.width(), size.height());
  d.m_channel_texture.bind(size, framebuffer, [&] {
    m_gl.glClearColor(0, 0, 0, 1);
    m_gl.glClear(GL_COLOR_BUFFER_BIT);
  });
  auto texture = std::make_shared<openGL_primitives::Texture>(m_gl, m_tile_format);
  {
    // The scope ends the attachment and the binding before the texture is handed to the spares.
    openGL_primitives::FrameBuffer::Binder binder(d.m_frame_buffer, framebuffer);
    texture->SetResolution(size, nullptr, m_spares.Take(size, m_tile_format));
    DetachTexture detach(d.m_frame_buffer);
    d.m_frame_buffer.AttachTexture(texture->texture(), GL_COLOR_ATTACHMENT0);
    d.m_channel_texture.draw(d.m_colormap.texture());
  }
  KeepSpare(std::move(texture));
}

// Gives the range of positions whose blocks the tile may need. A shifted channel shows data from
// beside the tile, so the range grows by the largest absolute shift, returned in margin. With a
// tile 10000 to 11000 and shifts -300 and 200, margin is 300 and the range 9700 to 11300; magnetic
// channels with blocks of 1000 widen it to 8700 to 12300. The result is clipped to the recording,
// and is empty when the two do not meet.
std::optional<std::pair<long long, long long>>
BuilderDataTexture::block_span(const Data& data, const DrawRequest& request, long long& margin)
{
  const long long tile_from = request.mm_start;
  const long long tile_to = tile_from + request.mm_length;
  const auto [first, last] = data.opening_range();
  margin = 0;
  for (const auto& [key, shift] : *request.shifts)
    margin = std::max(margin, std::llabs(static_cast<long long>(shift)));
  // One block more on either side when the recording has magnetic channels: their filter borrows
  // from the neighbours of the blocks it draws, which would otherwise be asked for one at a time.
  const auto& channels = data.channels()->items();
  const bool magnetic = std::any_of(channels.begin(), channels.end(),
                                    [](const data::Channel& c) { return c.is_continues(); });
  // margin itself leaves out the extra block: missing_spans uses it to find what a gap hides on
  // screen, and a neighbour read just for the filter hides nothing.
  const long long reach = margin + (magnetic ? data.get_block_len() : 0);
  const long long from = std::max<long long>(first, tile_from - reach);
  const long long to = std::min<long long>(last, tile_to + reach);
  if (from > to)
    return std::nullopt;
  return std::make_pair(from, to);
}

std::unique_ptr<data::BlockHold>
BuilderDataTexture::hold_blocks(Data& data, const DrawRequest& request, long long& margin) const
{
  const auto span = block_span(data, request, margin);
  if (!span)
    return nullptr;
  // Asked before any layer reads the tile: a block that fails here is not cached yet (it lies
  // at or past every block loaded so far) and comes back null. Asked after the layers, the
  // same block may have turned into a cached empty hole of the recording meanwhile (a later
  // block of this very tile loaded) and would pass for delivered.
  return std::make_unique<data::BlockHold>(data, span->first, span->second);
}

// Turns absent blocks into the stretches of the tile they may affect, each widened by margin and
// cut to the tile. For a tile 5000 to 7000, blocks of 1000 and margin 100, absent blocks at 5000
// and 6000 give 5000 to 6100 and 5900 to 7000, joined as 5000 to 7000.
std::vector<std::pair<long long, long long>>
BuilderDataTexture::missing_spans(const data::BlockHold* hold, long long margin, int block_len,
                                  const DrawRequest& request)
{
  const long long tile_from = request.mm_start;
  const long long tile_to = tile_from + request.mm_length;
  std::vector<std::pair<long long, long long>> missing;
  if (!hold)
    return missing;
  for (const auto& slot : hold->blocks()) {
    if (slot.block)
      continue;
    const long long a = std::max(tile_from, slot.start - margin);
    const long long b = std::min(tile_to, slot.start + block_len + margin);
    if (a >= b)
      continue;
    // Comparing with the last span alone is enough only while the slots come in ascending order of
    // start.
    if (!missing.empty() && missing.back().second >= a)
      missing.back().second = std::max(missing.back().second, b);
    else
      missing.emplace_back(a, b);
  }
  return missing;
}

std::shared_ptr<openGL_primitives::Texture>
BuilderDataTexture::Draw(Data& data, const DrawRequest& request, unsigned framebuffer,
                         std::shared_ptr<openGL_primitives::Texture> spare, const DrawRequest* next)
{
  // Set before the early returns, so a tile without pixels or without a drawer counts as complete
  // with nothing missing.
  m_last_complete = true;
  m_last_missing.clear();
  // A tile without pixels has no texture: GL would refuse the framebuffer.
  if (request.size.width() <= 0 || request.size.height() <= 0 || request.mm_length <= 0)
    return {};
  create();
  if (!m_drawer)
    return {};
  // The tile's blocks stay held until every layer has read them.
  long long margin = 0;
  const auto hold = hold_blocks(data, request, margin);
  const auto missing = missing_spans(hold.get(), margin, data.get_block_len(), request);
  // An absent block that touches no part of the tile does not make it incomplete by itself; once
  // there is a visible gap, however, every absent block held is listed, filter neighbours
  // included.
  if (!missing.empty())
    for (const auto& slot : hold->blocks())
      if (!slot.block)
        m_last_missing.push_back(slot.start);
  // The layers get a copy of the request that points to the held blocks; hold is declared earlier
  // and so outlives it.
  DrawRequest layers = request;
  layers.held = hold.get();
  // The server works on the next tile's blocks while this one draws.
  if (next) {
    // Comes after hold_blocks, so this tile's own blocks are asked for first. The margin of the
    // next tile is not needed here.
    long long next_margin = 0;
    if (const auto span = block_span(data, *next, next_margin))
      data.prefetch_blocks(span->first, span->second);
  }

  TimeLogger<BuilderDataTexture, __LINE__> timer(kTimingSites, "Drawer::Draw", 5000);
  RestoreFramebuffer restore(m_gl, framebuffer);
  Drawer& d = *m_drawer;
  const DrawParameters& params = *request.params;
  const QSize size = request.size;

  d.m_colormap.generate(m_gl, params);
  timer.checkpoint(__LINE__, "m_colormap");
  m_gl.glViewport(0, 0, size.width(), size.height());
  timer.checkpoint(__LINE__, "glViewport");
  // The ultrasound goes into the channel texture, not the tile: its values become colours only in
  // the colour-map pass further down.
  d.m_channel_texture.bind(size, framebuffer, [&] {
    m_gl.glClearColor(0, 0, 0, 1);
    m_gl.glClear(GL_COLOR_BUFFER_BIT);
    timer.checkpoint(__LINE__, "glClear");
    d.m_ultrasound.Draw(data, layers);
    timer.checkpoint(__LINE__, "ultrasound");
  });

  openGL_primitives::FrameBuffer::Binder binder(d.m_frame_buffer, framebuffer);
  auto texture = std::make_shared<openGL_primitives::Texture>(m_gl, m_tile_format);
  // The colour-map pass below covers every texel, so the storage of a spare needs no clearing.
  if (!spare)
    spare = m_spares.Take(size, m_tile_format);
  texture->SetResolution(size, nullptr, std::move(spare));
  DetachTexture detach(d.m_frame_buffer);
  d.m_frame_buffer.AttachTexture(texture->texture(), GL_COLOR_ATTACHMENT0);

  // Has to come before the magnetic channels and the lines, because it covers the whole tile and
  // would wipe them out.
  d.m_channel_texture.draw(d.m_colormap.texture());
  timer.checkpoint(__LINE__, "texture");
  d.m_multimagnetic.Draw(data, layers);
  timer.checkpoint(__LINE__, "multimagnetic");

  openGL_primitives::LineHolder lines;
  if (params.show_block_border)
    d.draw_block_borders(request, lines);
  const float height = static_cast<float>(size.height());
  // Lines are placed as a share of the tile's height: row 150 of 600 becomes 0.25. The float
  // height keeps this from being an integer division.
  for (int row : request.draw->GetLines(true))
    lines.AddHorizontalLine(row / height, params.lines, openGL_primitives::LineHolder::Solid);
  for (int row : request.draw->GetLines(false))
    lines.AddHorizontalLine(row / height, params.lines, 0x3333);
  if (params.show_texture_border)
    lines.AddVerticalLine(1.0f, params.color_texture_border, openGL_primitives::LineHolder::Solid);
  d.m_line_drawer.Draw(lines);
  timer.checkpoint(__LINE__, "draw_lines");

  // Painted last, so that grey replaces whatever the layers and lines left over a gap.
  if (!missing.empty()) {
    m_gl.glEnable(GL_SCISSOR_TEST);
    m_gl.glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    const double px_per_mm = static_cast<double>(size.width()) / request.mm_length;
    for (const auto& [from, to] : missing) {
      // Rounded outwards so that no partly covered pixel column keeps its old colour: with 300
      // pixels for 1000 mm, a gap from 101 to 205 mm spans 30.3 to 61.5 and clears columns 30 to
      // 61.
      const int x0 = static_cast<int>(std::floor((from - request.mm_start) * px_per_mm));
      const int x1 = static_cast<int>(std::ceil((to - request.mm_start) * px_per_mm));
      m_gl.glScissor(x0, 0, x1 - x0, size.height());
      m_gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    // Scissoring is context state; left on, it would clip the clears and drawing that follow.
    m_gl.glDisable(GL_SCISSOR_TEST);
  }

  m_last_complete = missing.empty();
  return texture;
}

}  // namespace data_draw
