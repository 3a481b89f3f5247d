#pragma once

#include "channels/channel_key.h"
#include "data_draw/echo_drawing.h"

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class Data;
class QOpenGLExtraFunctions;

namespace data_draw {

struct DrawRequest;
class EchoMerger;
class EchoRaster;
class EchoRasterPass;

// Draws the ultrasound echoes of one tile into the channel texture bound now: every sample as a
// small quad, every ground entry as a bar along the coordinate, placed by coordinate (minus the
// channel's shift) and by delay inside its channel's band; the amplitude goes to red for backward
// channels and to green for forward ones, and overlapping echoes keep the largest per component.
// A delay outside the band's range lands on the nearer band edge. Channels with trend 0, hidden
// channels and channels without a band or delay range draw nothing.
//
// The channel table (and each channel's delay offset, read once) lives as long as the renderer,
// which the tile builder drops for a new recording. Created, used and destroyed with the view's
// context current.
class DrawUltrasound
{
public:
  // One instance as uploaded: 12 bytes.
  struct DrawItem
  {
    int32_t pos;    // coordinate as recorded, mm
    int32_t len;    // 0 for a sample; end - start for a ground entry (see fetch_data)
    int16_t delay;  // microseconds
    int16_t ampl;
  };
  static_assert(sizeof(DrawItem) == 12);

  struct Channel
  {
    int trend = 0;         // +1 forward, -1 backward, 0 not filled for this tile
    int delay_offset = 0;  // pep_delay + const_delay
    std::vector<DrawItem> items;
  };

  DrawUltrasound(QOpenGLExtraFunctions& gl, const EchoDrawing& echoes);
  ~DrawUltrasound();
  DrawUltrasound(const DrawUltrasound&) = delete;
  DrawUltrasound& operator=(const DrawUltrasound&) = delete;

  // Fills the channel table with the tile's echoes.
  void fetch_data(Data& data, const DrawRequest& request);
  // fetch_data, then draws.
  void Draw(Data& data, const DrawRequest& request);

  // How the echoes of the next Draw reach the texture; the pixels are the same every way.
  void set_echo_drawing(const EchoDrawing& echoes) { m_echoes = echoes; }

  // Instances drawn by the last Draw, and echoes it drew through the raster.
  size_t last_instances() const { return m_last_instances; }
  size_t last_rastered() const { return m_last_rastered; }

  const std::map<data::ChannelKey, std::unique_ptr<Channel>>& channels() const
  {
    return m_channels;
  }

private:
  QOpenGLExtraFunctions& m_gl;
  EchoDrawing m_echoes;
  QOpenGLShaderProgram m_program;
  QOpenGLVertexArrayObject m_vao;
  QOpenGLBuffer m_vbo_data;
  QOpenGLBuffer m_vbo_rect;
  std::map<data::ChannelKey, std::unique_ptr<Channel>> m_channels;
  // One visible channel of the tile that has a band and echoes, as it is drawn.
  struct ChannelDraw
  {
    const Channel* channel = nullptr;
    int shift = 0;
    std::pair<float, float> delays;
    std::pair<float, float> area;
  };
  // Whether this tile's echoes go through the raster.
  bool use_raster(size_t echoes, int width, int height) const;
  void draw_instances(const ChannelDraw& draw, const std::vector<DrawItem>& items);

  std::unique_ptr<EchoMerger> m_merger;
  std::unique_ptr<EchoRaster> m_raster;
  std::unique_ptr<EchoRasterPass> m_raster_pass;  // made on first use
  std::vector<ChannelDraw> m_draws;
  std::vector<std::vector<DrawItem>> m_rest;  // per draw: the echoes the raster left
  std::vector<DrawItem> m_merged;
  size_t m_last_instances = 0;
  size_t m_last_rastered = 0;
  // Instances handed to GL since its last flush; see draw_instances.
  size_t m_unflushed = 0;
  double m_margin = 0;  // EchoMerger::Geometry::margin for this context's rasteriser
  int m_delays = -1;
  int m_coords = -1;
  int m_area = -1;
  int m_pt_size = -1;
  int m_screen_size = -1;
  int m_trend = -1;
  int m_ampl = -1;
  int m_shift = -1;
  int m_unit_pt_size = -1;
};

}  // namespace data_draw
