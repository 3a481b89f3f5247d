#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data_server/passport.h"
#include "data_server/path_coords.h"
#include "data_server/track_layout.h"
#include "proto/quorvex_data_server.pb.h"

namespace data_server {

// One channel of the recording's scheme. Not quorvex_data_lib::ChannelInfo: the server is the
// other side of the protocol and knows nothing of the client's records (it links no client
// library), so a test of the client against it checks the protocol, not a shared struct; this
// one keeps the protocol's channel type and a generated scheme's defaults.
struct SchemeChannel
{
  int32_t rail = 0;
  int32_t num = 0;
  std::string name;
  int32_t alpha = 0;
  int32_t gamma = 0;
  int32_t trend = 0;  // +1 looks forward (towards larger coordinates), -1 backward, 0 straight down
  int32_t delay_min = 0;
  int32_t delay_max = 0;
  int32_t area_num = 0;
  int32_t shift = 0;
  int32_t shift_group = 0;
  int32_t pep_delay = 0;
  int32_t const_delay = 0;
  int32_t ku = 0;
  int32_t ampl_max = 255;
  quorvex_data_server::ChannelType type = quorvex_data_server::AMPL_DELAY;
};

// Channel number of each rail's multimagnetic set; its sensors are numbered from it upwards.
constexpr int32_t kMultimagneticChannel = 30;
constexpr int32_t kMultimagneticSensors = 8;
constexpr int32_t kMultimagneticStep = 5;  // mm between two readings

// Where the sensors sit on the wagon. A rail's probe carriage trails the wagon's reference point
// by its lag, and the magnetic sensors trail their carriage by kMultimagneticLag, so a feature
// at track coordinate h is recorded at h plus the lags. The channels' default shifts (regular
// plus group) undo this for the views, which draw an echo at c - shift and a magnetic
// reading at c + shift.
constexpr int32_t kMultimagneticLag = 150;
inline int32_t CarriageLag(int32_t rail)
{
  return rail == 1 ? 0 : 40;
}

struct GpsPosition
{
  double lat = 0;
  double lon = 0;
};

// A video frame's span of track coordinates: [mm, next_mm).
struct FrameSpan
{
  int32_t mm = 0;
  int32_t next_mm = 0;
  int64_t index = 0;  // the frame's number in its recording, from 0
};

// A recording opened from its passport: the scheme of channels and every derived value.
// Immutable after construction; shared by handles and safe to use from any thread.
class Recording
{
public:
  explicit Recording(Passport passport);

  const Passport& passport() const { return m_passport; }
  const std::vector<SchemeChannel>& channels() const { return m_channels; }
  const TrackLayout& layout() const { return m_layout; }

  void FillRange(quorvex_data_server::DataRange& out) const;
  // The description, data range included. The known-data listing leaves out the channels
  // (`with_channels` false): a list of ten thousand recordings then stays far below gRPC's 4 MiB
  // default receive limit.
  void FillInfo(quorvex_data_server::DataInfo& out, bool with_channels = true) const;

  std::optional<LinePosition> PathCoord(int64_t coord_mm) const
  {
    if (!m_passport.has_path_coords)
      return std::nullopt;
    return m_path.Translate(coord_mm);
  }
  // Position at a track coordinate; defined for any coordinate.
  GpsPosition Gps(int64_t coord_mm) const;
  // Time of passing a coordinate, in microseconds since 1970 (the run moves at a steady pace).
  int64_t TimeAt(int64_t coord_mm) const;

  // The frame that covers `coord_mm`, nullopt outside the range.
  std::optional<FrameSpan> FrameAt(int32_t coord_mm) const;
  // The frame after `frame`, nullopt after the last one.
  std::optional<FrameSpan> NextFrame(const FrameSpan& frame) const;

private:
  int64_t frame_start(int64_t k) const;

  Passport m_passport;
  std::vector<SchemeChannel> m_channels;  // in key order
  TrackLayout m_layout;
  PathCoords m_path;
};

}  // namespace data_server
