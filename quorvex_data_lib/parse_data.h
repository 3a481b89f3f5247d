#pragma once

// Conversion between the data server's messages and the client records. Used inside the client
// library (and its tests and benchmarks) only; the rest of the program sees the records alone.

#include "proto/quorvex_data_server.pb.h"
#include "quorvex_data_lib/records.h"

namespace quorvex_data_lib {

// Fills a fresh `info` (channels are appended). Throws std::out_of_range
// "get_channel_type: Unknown channel type N" for a channel type outside 0..4, "Value exceeds
// limit: V on NAME" for a channel's alpha, delay_min, delay_max, pep_delay or const_delay outside
// int16 (the range of the sample delays: a delay minus the channel's delay offset then always
// fits an int), and the path library's conversion error when local_path is not valid UTF-8. On a
// throw, `info` holds what was converted up to the bad value.
void fetch_data_info(const quorvex_data_server::DataInfo& msg, DataInfo& info);

// The coordinate range and block length of a reply. Throws std::out_of_range "Value exceeds
// limit: V on NAME" for an end outside +-kMaxCoord, or an end_mm before start_mm: the view and
// its tiles work a little past both ends, and that must stay inside int32.
inline constexpr int32_t kMaxCoord = 2'000'000'000;
DataRange fetch_data_range(const quorvex_data_server::DataRange& msg);

// The four conversions of a GetData reply below read the message's bytes through BlockReply, as
// the client reads the replies it receives.
//
// Replaces the channels of `ultrasound` with the reply's, coordinates made absolute by adding
// `start_mm`. Channels with no sample, no acoustic segment and no ground entry are dropped.
// Throws std::out_of_range "Value exceeds limit: V on NAME" for a delay or amplitude outside
// int16, and for an absolute coordinate outside int32.
void fetch_ultrasound(const quorvex_data_server::DataResponse& msg, Ultrasound& ultrasound,
                      int start_mm);

// Replaces the multimagnetic channels with the reply's, values copied as they are. Throws
// std::out_of_range "Value exceeds limit: V on NAME" for a step_mm outside int16 ("step_mm")
// and for a last sample whose coordinate (block start + (count - 1) * step_mm) leaves int32
// ("mm.coord"); the channels before the bad one stay.
void fetch_magnatic(const quorvex_data_server::DataResponse& msg, Multimagnetic& multimagnetic);

// The reply's time mark, {0, 0} when it has none.
void fetch_sec_mark(const quorvex_data_server::DataResponse& msg, SecondMark& mark);

// Appends the reply's HWS values after the items already held.
void fetch_hws(const quorvex_data_server::DataResponse& msg, BlockHWS& hws);

// Fills a fresh `record` from a notebook message; lat/lon are present only when both are sent.
void fetch_note_rec(const quorvex_data_server::NotebookRecord& msg, NotebookRecord& record);

// Fills `msg` from `record`; lat/lon are set only when both are present.
void save_note_rec(const NotebookRecord& record, quorvex_data_server::NotebookRecord& msg);

}  // namespace quorvex_data_lib
