#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace data_server {

// A passport that cannot be read: missing file, broken XML or a value out of range.
class PassportError : public std::runtime_error
{
public:
  enum class Kind
  {
    NotFound,
    Invalid
  };
  PassportError(Kind kind, const std::string& text) : std::runtime_error(text), m_kind(kind) {}
  Kind kind() const { return m_kind; }

private:
  Kind m_kind;
};

struct VideoChannel
{
  std::string name;
  std::string readable_name;
  // When not 0, every frame of the channel is padded to exactly this many bytes (comment
  // segments inside the JPEG), so that tests and benchmarks know the size of each frame.
  uint32_t frame_bytes = 0;
};

// Largest padded frame: below gRPC's default 4 MiB receive limit with room for the reply fields.
constexpr uint32_t kMaxFrameBytes = 4'000'000;

// The passport file of the bundled server (UTF-8 XML):
//
//   <passport name="Standard 2 km" scheme="UDS-2R" seed="1001" orientation="0" left_rail_num="1"
//             rails="2" start_time="2024-05-14T08:30:00Z">
//     <range start_mm="0" end_mm="2000000" block_length="1000"/>   (required; end exclusive)
//     <path_origin km="123" mm="456000"/>        path coordinate of start_mm (default 0/0)
//     <notebook read_only="0"/>                  1: the notebook refuses every change
//     <direction name="..." code="..."/>         optional, each attribute on its own
//     <way name="..." code="..."/>               optional, each attribute on its own
//     <video><channel name="cam_left" readable_name="Left rail" frame_bytes="800000"/>...</video>
//   </passport>
//
// samples="dense" (on <passport>; default "sparse") makes every ultrasound channel far noisier:
// grain at 40 % of the coordinates, 2 to 5 samples a run, most of them near the surface, about
// ten times the samples of a sparse block. The benchmarks load, open and draw such recordings so
// that one figure means the same work from one version of the generator to the next.
//
// name, scheme, seed and the range are required; the others have the defaults shown. Without
// start_time the description carries no times; end_time="none" leaves out the end time only;
// path_coords="0" leaves out the path coordinates; frame_bytes (optional, up to kMaxFrameBytes)
// pads every frame of that video channel to that size.

// One recording as its passport file describes it. Everything the server sends about the
// recording follows from these values; the content itself is a function of seed and coordinate.
struct Passport
{
  std::filesystem::path path;  // absolute path of the passport file
  std::string name;
  std::string scheme_name;
  uint64_t seed = 0;
  int32_t start_mm = 0;
  int32_t end_mm = 0;  // exclusive
  int32_t block_length = 1000;
  int32_t orientation = 0;
  int32_t left_rail_num = 1;
  int32_t rails = 2;  // rails are numbered 1..rails
  bool notebook_read_only = false;
  std::vector<VideoChannel> video;
  int32_t origin_km = 0;  // path coordinate at start_mm
  int32_t origin_mm = 0;
  int64_t start_time = 0;       // seconds since 1970-01-01 UTC
  bool has_start_time = false;  // the passport names a start time
  bool has_end_time = true;     // the description carries the end time (with a start time)
  bool has_path_coords = true;  // the recording has path coordinates
  bool dense_samples = false;   // samples="dense"
  std::optional<std::string> direction_name;
  std::optional<std::string> direction_code;
  std::optional<std::string> way_name;
  std::optional<std::string> way_code;
};

// Longest recording a passport may describe, mm (keeps every coordinate far from int32 overflow).
constexpr int64_t kMaxRecordingLength = 500'000'000;

// Reads and checks a passport file. Throws PassportError naming the file and the fault.
Passport LoadPassport(const std::filesystem::path& path);

// Parses "YYYY-MM-DDTHH:MM:SSZ" (UTC) into seconds since 1970; nullopt when malformed.
std::optional<int64_t> ParseUtcTime(const std::string& text);

}  // namespace data_server
