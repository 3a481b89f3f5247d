#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace data_server {

// An RGB picture, 3 bytes per pixel, rows top to bottom.
struct RgbImage
{
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Draws a small synthetic camera view of the track at a coordinate: ballast, sleepers that move
// with the coordinate, two rails, and the given text lines in a built-in bitmap font (letters
// are shown in capitals; characters the font lacks are left blank). Pure function.
RgbImage PaintFrame(const std::vector<std::string>& lines, int32_t coord_mm, uint64_t tint);

}  // namespace data_server
