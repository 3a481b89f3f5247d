#pragma once

// Plain value records through which the client library hands the data server's replies to the
// rest of the program. No protocol message is visible outside the client library; these records
// are the shared form. Every record is copied by value and owns its strings and vectors.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvex_data_lib {

// A path (line) coordinate: kilometre of the line and millimetre within it.
struct PathCoord
{
  int32_t km = 0;
  int32_t mm = 0;
};

// One channel of a recording, in the protocol's field order.
// `type` holds one of 0 UNKNOWN, 1 ULTRASOUND, 2 MAGNETIC, 3 VIDEO, 4 MULTIMAGNETIC.
struct ChannelInfo
{
  int32_t rail = 0;
  int32_t num = 0;
  int32_t alpha = 0;
  int32_t shift = 0;
  std::string name;
  int32_t delay_min = 0;
  int32_t delay_max = 0;
  int32_t gamma = 0;
  int32_t trend = 0;
  int32_t type = 0;
  int32_t ampl_max = 0;
  int32_t area_num = 0;
  int32_t shift_group = 0;
  int32_t pep_delay = 0;
  int32_t const_delay = 0;
  int32_t ku = 0;
};

// The description of one recording. The coordinate range is not part of it: it is read by
// QuorvexData::fetch_coords. Times are whole seconds since the epoch.
struct DataInfo
{
  std::string name;
  std::vector<ChannelInfo> channels;
  std::string scheme_name;
  int32_t orientation = 0;
  int32_t left_rail_num = 0;
  std::filesystem::path local_path;
  std::string direction_name;
  std::string direction_code;
  std::string way_name;
  std::string way_code;
  std::optional<PathCoord> start_coord;
  std::optional<PathCoord> end_coord;
  std::optional<int64_t> start_time;
  std::optional<int64_t> end_time;
};

// The coordinate range of a recording and its block length, all in millimetres.
struct DataRange
{
  int32_t start_mm = 0;
  int32_t end_mm = 0;
  int32_t block_length = 0;
};

// One GPS point at a track coordinate (offset, mm).
struct GpsPoint
{
  int32_t offset = 0;
  double lat = 0.0;
  double lon = 0.0;
};

// The time mark of a block; {0, 0} when the block has none.
struct SecondMark
{
  int32_t sec = 0;
  int32_t mks = 0;
};

struct VideoChannelDescription
{
  std::string name;
  std::string readable_name;
};

// The ultrasound channels of one block. All coordinates are absolute track coordinates (mm).
// Note: the channel number comes before the rail, the reverse of the protocol.
// A block has three shapes on purpose: the protocol's (the .proto, which the bundled server
// fills), the reply reader's flat arrays (BlockReply, block_reply.h, offsets as sent) and this
// one, the checked form with absolute coordinates and 16-bit values that the views read.
struct Ultrasound
{
  struct Sample
  {
    int32_t coord = 0;
    int16_t delay = 0;  // microseconds
    int16_t ampl = 0;
  };
  struct Ground
  {
    int32_t start = 0;
    int32_t end = 0;
    int16_t delay = 0;  // microseconds
    int16_t ampl = 0;
  };
  struct Acoustic
  {
    int32_t start = 0;
    int32_t end = 0;
  };
  struct Channel
  {
    int32_t ch_num = 0;
    int32_t rail = 0;
    std::vector<Sample> samples;
    std::vector<Ground> ground;
    std::vector<Acoustic> acoustic;
  };
  std::vector<Channel> channels;
};

// The multimagnetic channels of one block, samples as the server sent them (not unpacked).
// Note: the channel number comes before the rail, the reverse of the protocol.
struct Multimagnetic
{
  struct Channel
  {
    int32_t ch_num = 0;
    int32_t rail = 0;
    int32_t byte_per_sample = 0;
    int32_t step_mm = 0;
    std::vector<int32_t> data;
  };
  std::vector<Channel> channels;
};

// The HWS (hardware settings) values of one block; items keep the protocol order, rail first.
struct BlockHWS
{
  struct Item
  {
    int32_t rail = 0;
    int32_t num = 0;
    int32_t value = 0;
    std::string name;
  };
  std::vector<Item> items;
};

// One data block, the unit the block cache stores and shares.
struct DataBlock
{
  int32_t start_mm = 0;
  Ultrasound ultrasound;
  Multimagnetic multimagnetic;
  SecondMark second_mark;
  BlockHWS hws;
};

// One notebook record. A new record has id -1 (not stored on the server yet) and carries lat and
// lon as present zeros; a record read from the server carries them only when both were sent.
struct NotebookRecord
{
  int32_t id = -1;
  bool included = false;
  int32_t mark_coord = 0;
  int32_t km = 0;
  int32_t mm = 0;
  std::string defect_code;
  std::string description;
  std::string action;
  std::string placement;
  std::string exam;
  int32_t speed_limit = 0;
  int32_t thread = 0;
  std::string ntb_type;
  std::set<std::string> channel;
  std::optional<double> lat = 0.0;
  std::optional<double> lon = 0.0;
};

}  // namespace quorvex_data_lib
