#pragma once

#include <cstdint>
#include <string>

#include "data_server/frame_painter.h"

namespace data_server {

class Recording;
struct FrameSpan;

// Encodes an RGB picture as a baseline JPEG. Throws std::runtime_error when the encoder fails.
std::string EncodeJpeg(const RgbImage& image, int quality);

// The JPEG of one frame of a video channel: the picture shows the channel name and the frame's
// coordinate. Precondition: `channel` is a valid index into the passport's video channels.
std::string RenderFrame(const Recording& recording, uint32_t channel, const FrameSpan& frame);

}  // namespace data_server
