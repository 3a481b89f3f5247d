/*
 * Turns the data server's messages into the client's records, and notebook records back into
 * messages. Values that must fit a narrower type or a known range are checked on the way and end
 * in an exception when they do not fit. Records are filled in place and in field order, so a throw
 * leaves the earlier fields set. The conversions of block data take a detour: the message is
 * serialised and read again by BlockReply, so they follow the same rules as replies from the
 * server.
 */
#include "quorvex_data_lib/parse_data.h"

#include "quorvex_data_lib/block_reply.h"
#include "quorvex_data_lib/utf8.h"
#include "quorvex_data_lib/value_limits.h"
#include "utils/utf8_path.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quorvex_data_lib {

namespace {

int32_t get_channel_type(int value)
{
  // Protobuf can deliver an enum number that the schema does not name, so both ends are checked:
  // with types 0 to 4, a 5 throws and 4 passes.
  if (value < quorvex_data_server::UNKNOWN || value > quorvex_data_server::MULTIMAGNETIC)
    throw std::out_of_range("get_channel_type: Unknown channel type " + std::to_string(value));
  return value;
}

// An optional field of a message: `value` when the message carries it, else none.
template <class T>
std::optional<T> present_if(bool present, T value)
{
  // The argument has been read by now even when the field is absent; a protobuf getter then
  // returns the default value, which is dropped here so that it cannot pass for a real one.
  if (!present)
    return std::nullopt;
  return value;
}

std::filesystem::path utf8_to_path(const std::string& text)
{
  // Checked before the path is built, so that the error names the field at fault.
  if (!is_valid_utf8(text))
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                            "fetch_data_info: local_path is not valid UTF-8");
  return utils::path_from_utf8(text);
}

}  // namespace

DataRange fetch_data_range(const quorvex_data_server::DataRange& msg)
{
  // The limit of 2,000,000,000 leaves 147,483,647 mm up to the end of int32 for work beyond the
  // range. start_mm is checked first and is the one named when both are out of bounds.
  for (const auto& [value, name] :
       {std::pair{msg.start_mm(), "start_mm"}, std::pair{msg.end_mm(), "end_mm"}})
    if (value < -kMaxCoord || value > kMaxCoord)
      throw_exceeds(value, name);
  // Equal ends pass as a range of no length. A start of 5000 with an end of 4000 throws, naming
  // end_mm.
  if (msg.end_mm() < msg.start_mm())
    throw_exceeds(msg.end_mm(), "end_mm");
  return DataRange{msg.start_mm(), msg.end_mm(), msg.block_length()};
}

void fetch_data_info(const quorvex_data_server::DataInfo& msg, DataInfo& info)
{
  info.name = msg.name();
  // Counts the channels already held, because the new ones are appended after them.
  info.channels.reserve(info.channels.size() + msg.channels_size());
  for (const auto& src : msg.channels()) {
    // Appended first and filled in field order, so a bad type leaves the fields before it.
    auto& ch = info.channels.emplace_back();
    ch.rail = src.rail();
    ch.num = src.num();
    // The int16 check guards the narrowing: 40000 is above 32767 and throws, leaving this channel
    // in the list with rail and num set.
    ch.alpha = checked_int16(src.alpha(), "alpha");
    ch.shift = src.shift();
    ch.name = src.name();
    ch.delay_min = checked_int16(src.delay_min(), "delay_min");
    ch.delay_max = checked_int16(src.delay_max(), "delay_max");
    ch.gamma = src.gamma();
    ch.trend = src.trend();
    ch.type = get_channel_type(static_cast<int>(src.type()));
    ch.ampl_max = src.ampl_max();
    ch.area_num = src.area_num();
    ch.shift_group = src.shift_group();
    ch.pep_delay = checked_int16(src.pep_delay(), "pep_delay");
    ch.const_delay = checked_int16(src.const_delay(), "const_delay");
    ch.ku = src.ku();
  }
  info.scheme_name = msg.scheme_name();
  info.orientation = msg.orientation();
  info.left_rail_num = msg.left_rail_num();
  // Can throw. By then the name, the channels, the scheme, the orientation and the left rail are
  // set, while the direction, way, coordinates and times are not.
  info.local_path = utf8_to_path(msg.local_path());
  info.direction_name = msg.direction_name();
  info.direction_code = msg.direction_code();
  info.way_name = msg.way_name();
  info.way_code = msg.way_code();
  // Reading km and mm of an absent coordinate gives 0 and 0; the has_ test keeps that from looking
  // like a real position at the origin.
  info.start_coord =
      present_if(msg.has_start_coord(), PathCoord{msg.start_coord().km(), msg.start_coord().mm()});
  info.end_coord =
      present_if(msg.has_end_coord(), PathCoord{msg.end_coord().km(), msg.end_coord().mm()});
  info.start_time = present_if(msg.has_start_time(), msg.start_time().seconds());
  info.end_time = present_if(msg.has_end_time(), msg.end_time().seconds());
}

namespace {

// The reply as the server would send it, read back by the client's own reader.
BlockReply read_back(const quorvex_data_server::DataResponse& msg)
{
  BlockReply reply;
  // The bytes were made just above from a valid message, so a failure here is a disagreement
  // between writer and reader, not bad input; hence logic_error.
  if (!reply.parse(msg.SerializeAsString()))
    throw std::logic_error("a serialised DataResponse does not read back");
  return reply;
}

}  // namespace

void fetch_ultrasound(const quorvex_data_server::DataResponse& msg, Ultrasound& ultrasound,
                      int start_mm)
{
  read_back(msg).fetch_ultrasound(ultrasound, start_mm);
}

void fetch_magnatic(const quorvex_data_server::DataResponse& msg, Multimagnetic& multimagnetic)
{
  read_back(msg).fetch_magnatic(multimagnetic);
}

void fetch_sec_mark(const quorvex_data_server::DataResponse& msg, SecondMark& mark)
{
  read_back(msg).fetch_sec_mark(mark);
}

void fetch_hws(const quorvex_data_server::DataResponse& msg, BlockHWS& hws)
{
  read_back(msg).fetch_hws(hws);
}

void fetch_note_rec(const quorvex_data_server::NotebookRecord& msg, NotebookRecord& record)
{
  record.id = msg.id();
  record.mark_coord = msg.mark_coord();
  record.km = msg.km();
  record.mm = msg.mm();
  record.speed_limit = msg.speed_limit();
  record.thread = msg.thread();
  // Every non-zero number counts as included. save_note_rec writes 1 for it, so a 2 comes back to
  // the server as 1.
  record.included = msg.included() != 0;
  record.defect_code = msg.defect_code();
  record.description = msg.description();
  record.action = msg.action();
  record.placement = msg.placement();
  record.exam = msg.exam();
  record.ntb_type = msg.ntb_type();
  // Only adds names, so a reused record would keep its old channels.
  for (const auto& name : msg.channel())
    record.channel.insert(name);
  // Half a position is no position: a latitude without a longitude leaves both empty.
  const bool located = msg.has_lat() && msg.has_lon();
  record.lat = present_if(located, msg.lat());
  record.lon = present_if(located, msg.lon());
}

void save_note_rec(const NotebookRecord& record, quorvex_data_server::NotebookRecord& msg)
{
  msg.set_id(record.id);
  msg.set_mark_coord(record.mark_coord);
  msg.set_km(record.km);
  msg.set_mm(record.mm);
  msg.set_speed_limit(record.speed_limit);
  msg.set_thread(record.thread);
  msg.set_defect_code(record.defect_code);
  msg.set_description(record.description);
  msg.set_action(record.action);
  msg.set_placement(record.placement);
  msg.set_exam(record.exam);
  msg.set_ntb_type(record.ntb_type);
  msg.set_included(record.included ? 1 : 0);
  // Appends, so `msg` should come in without channels.
  for (const auto& name : record.channel)
    msg.add_channel(name);
  if (record.lat && record.lon) {
    msg.set_lat(*record.lat);
    msg.set_lon(*record.lon);
  } else {
    // Clears both, so that a reused message does not keep an earlier position, or half of one.
    msg.clear_lat();
    msg.clear_lon();
  }
}

}  // namespace quorvex_data_lib
