#include "data_server/video_frames.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>
#include <fmt/format.h>

#include "data_server/recording.h"

namespace data_server {
namespace {

struct ErrorManager
{
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo)
{
  // libjpeg must not end the process: jump back to the encoder, which reports the failure.
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

}  // namespace

std::string EncodeJpeg(const RgbImage& image, int quality, const std::string& comment)
{
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw std::runtime_error("Encode video frame failed");
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(image.width);
  cinfo.image_height = JDIMENSION(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (!comment.empty())
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                      unsigned(comment.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(&image.pixels[size_t(cinfo.next_scanline) * image.width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

void PadJpeg(std::string& jpeg, size_t size)
{
  if (jpeg.size() > size)
    throw std::runtime_error(
        fmt::format("Video frame of {} bytes does not fit in {}", jpeg.size(), size));
  size_t pad = size - jpeg.size();
  if (pad == 0)
    return;
  if (pad < 4) {
    // Too short for a segment; decoders stop at the end-of-image marker and ignore the rest.
    jpeg.append(pad, '\0');
    return;
  }
  // After SOI and, when present, the JFIF APP0 segment.
  size_t at = 2;
  if (jpeg.size() > 6 && uint8_t(jpeg[2]) == 0xFF && uint8_t(jpeg[3]) == 0xE0)
    at = 4 + ((size_t(uint8_t(jpeg[4])) << 8) | uint8_t(jpeg[5]));
  std::string segments;
  segments.reserve(pad);
  constexpr size_t kMaxSegment = 4 + 65533;  // marker, length field, payload
  while (pad > 0) {
    size_t seg = std::min(pad, kMaxSegment);
    // A segment is at least 4 bytes: never leave a remainder of 1 to 3.
    if (pad - seg > 0 && pad - seg < 4)
      seg -= 4;
    const size_t length = seg - 2;  // the length field counts itself
    segments += char(0xFF);
    segments += char(0xFE);
    segments += char(length >> 8);
    segments += char(length & 0xFF);
    segments.append(seg - 4, ' ');
    pad -= seg;
  }
  jpeg.insert(at, segments);
}

BandColour FrameBandColour(int64_t frame_index)
{
  static constexpr uint8_t kLevels[3] = {0, 128, 255};
  const int64_t v = ((frame_index % 27) + 27) % 27;
  return {kLevels[v % 3], kLevels[(v / 3) % 3], kLevels[v / 9]};
}

int FrameIndexOfBand(int r, int g, int b)
{
  auto level = [](int c) { return c < 64 ? 0 : (c < 192 ? 1 : 2); };
  return level(r) + 3 * level(g) + 9 * level(b);
}

std::string RenderFrame(const Recording& recording, uint32_t channel, const FrameSpan& frame)
{
  const VideoChannel& ch = recording.passport().video.at(channel);
  RgbImage image = PaintFrame({ch.name, fmt::format("{} mm", frame.mm)}, frame.mm,
                              Hash(recording.passport().seed, 40, channel));
  const BandColour band = FrameBandColour(frame.index);
  for (int y = std::max(0, image.height - kFrameBandHeight); y < image.height; ++y) {
    uint8_t* p = &image.pixels[size_t(y) * image.width * 3];
    for (int x = 0; x < image.width; ++x, p += 3) {
      p[0] = band.r;
      p[1] = band.g;
      p[2] = band.b;
    }
  }
  std::string jpeg = EncodeJpeg(
      image, 75, fmt::format("channel={} mm={} next_mm={}", channel, frame.mm, frame.next_mm));
  // A padding the picture does not fit in is not the frame's fault: send it as it is.
  if (ch.frame_bytes != 0 && jpeg.size() <= ch.frame_bytes)
    PadJpeg(jpeg, ch.frame_bytes);
  return jpeg;
}

}  // namespace data_server
