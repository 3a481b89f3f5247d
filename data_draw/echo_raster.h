#pragma once

#include "data_draw/draw_ultrasound.h"
#include "data_draw/echo_merger.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace data_draw {

// The echo layer of a tile as the ultrasound shader rasterises it, built on the CPU: per pixel the
// largest amplitude of the backward channels (red) and of the forward ones (green). Drawn as one
// textured quad (EchoRasterPass), it costs the same however many echoes pile up in a pixel column
// and gives the same bytes as the echoes drawn one by one: echoes blend by their maximum, and the
// colour of an amplitude grows with it.
//
// An echo goes into the raster only when its pixels are certain: each of its edges lies at least
// the geometry's margin from every pixel centre it could take in or leave out (edges beyond the
// tile count as certain: the tile clips them), its coordinates are exact in single precision, and
// it is not a bar turned over. The others are handed back to be drawn as instances: those whose
// columns are certain but whose rows are not (a delay whose rows lie close to pixel centres, or
// that reaches past the tile's top or bottom) are folded by delay and columns, because echoes of
// one channel with one delay get the same rows from the shader whatever the GPU rounds; the rest
// are handed back as they are.
//
// Reused from tile to tile (buffers keep their capacity). Plain arithmetic, no OpenGL.
class EchoRaster
{
public:
  using Geometry = EchoMerger::Geometry;
  using Item = DrawUltrasound::DrawItem;

  // A pixel no echo reached; its amplitude maps to 0, as in the cleared texture.
  static constexpr int16_t kNone = INT16_MIN;

  // Starts a tile of width x height pixels (each at least 1), no pixel reached.
  void begin(int width, int height);
  // Adds the echoes of one channel, drawn by `geometry` into `component` (0 red: backward
  // channels, 1 green: forward ones), and writes those the raster does not take into `rest`
  // (cleared first), each folded echo with the largest amplitude of its group.
  void add(const Geometry& geometry, int component, const std::vector<Item>& items,
           std::vector<Item>& rest);

  int width() const { return m_width; }
  int height() const { return m_height; }
  // (red, green) per pixel, rows from the bottom as GL numbers them, each row left to right.
  const std::vector<int16_t>& pixels() const { return m_pixels; }
  // Echoes taken into the raster since begin.
  size_t taken() const { return m_taken; }

private:
  // The rows one delay of the current channel covers, and its column maxima.
  struct DelayRows
  {
    uint32_t stamp = 0;
    bool certain = false;
    int first_row = 0;  // from the bottom, inclusive; first_row > last_row when none
    int last_row = -1;
    int32_t columns = -1;  // row of m_columns holding this delay's column maxima, -1 none yet
    int first_column = 0;  // columns touched, inclusive
    int last_column = -1;
  };

  // What the shader places the echoes of one channel with, in window pixels.
  struct Placement
  {
    double px_per_mm = 0;
    double half_width = 0;  // pixels either side of an echo's coordinate
    double origin = 0;      // the coordinate drawn at the tile's left edge
    double delay_top = 0;
    double delay_span = 0;
    double norm_top = 0;  // the band's top and bottom edges in device coordinates
    double norm_bottom = 0;
    double half_height = 0;  // device units either side of an echo's delay
    double margin = 0;
  };

  DelayRows& rows_of(const Placement& placement, int16_t delay);
  void flush(int component);

  int m_width = 0;
  int m_height = 0;
  std::vector<int16_t> m_pixels;
  size_t m_taken = 0;

  uint32_t m_stamp = 0;
  std::vector<DelayRows> m_delays;  // indexed by the delay as an unsigned 16-bit value
  std::vector<uint16_t> m_used;     // delays of the current channel that hold columns
  std::vector<int16_t> m_columns;   // m_used.size() rows of m_width maxima
  std::unordered_map<uint64_t, uint32_t> m_folded;  // (delay, columns) -> index in rest
};

}  // namespace data_draw
