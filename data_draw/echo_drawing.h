#pragma once

namespace data_draw {

// How the ultrasound echoes of a tile reach its channel texture (DrawUltrasound). Every choice
// paints the same pixels; they differ only in the work, so that tests and benchmarks compare
// them. The defaults are the program's. Handed to each renderer by its owner, never set for the
// whole process.
struct EchoDrawing
{
  enum class Layer
  {
    // The layer is built on the CPU as one raster (EchoRaster) when the tile holds more echoes
    // than its pixels can tell apart, which is when many echoes of a channel fall into one pixel
    // column (coarse scales), and drawn as instances otherwise.
    automatic,
    instances,
    raster,
  };

  // Echoes that would cover exactly the same pixels of a channel are drawn as one instance.
  bool merge = true;
  Layer layer = Layer::automatic;
};

}  // namespace data_draw
