#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data_server/frame_painter.h"

namespace data_server {

class Recording;
struct FrameSpan;

// Encodes an RGB picture as a baseline JPEG, with `comment` as a COM segment when not empty.
// Throws std::runtime_error when the encoder fails.
std::string EncodeJpeg(const RgbImage& image, int quality, const std::string& comment = {});

// Pads a JPEG to exactly `size` bytes with COM segments placed after the JFIF header. Throws
// std::runtime_error when the JPEG is already bigger than `size`.
void PadJpeg(std::string& jpeg, size_t size);

// Height of the colour band at the bottom of every frame, pixels.
constexpr int kFrameBandHeight = 24;
// The band's colour names the frame's index modulo 27: one of three levels (0, 128, 255) per
// component, red the lowest ternary digit. Tests read which frame a picture shows from it.
struct BandColour
{
  uint8_t r = 0, g = 0, b = 0;
};
BandColour FrameBandColour(int64_t frame_index);
// The index modulo 27 that a band colour names (each component rounded to its nearest level).
int FrameIndexOfBand(int r, int g, int b);

// The JPEG of one frame of a video channel: the picture shows the channel name and the frame's
// coordinate over the colour band of the frame's index; a comment segment carries
// "channel=C mm=M next_mm=N"; padded to the channel's frame_bytes when it has one.
// Precondition: `channel` is a valid index into the passport's video channels.
std::string RenderFrame(const Recording& recording, uint32_t channel, const FrameSpan& frame);

}  // namespace data_server
