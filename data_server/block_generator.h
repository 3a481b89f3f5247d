#pragma once

#include <cstdint>

#include "proto/quorvex_data_server.pb.h"

namespace data_server {

class Recording;

// What a GetData request asks for: the range [start_mm, end_mm) and the parts to fill.
struct BlockRequest
{
  int32_t start_mm = 0;
  int32_t end_mm = 0;
  bool ultrasound = false;
  bool multimagnetic = false;
  bool hws = false;
};

// Builds the synthetic content of [start_mm, end_mm) into `out`: `start_mm` always, the time mark
// when the range meets the recording, and only the parts asked for. Everything is a function of
// the seed and the absolute coordinate, so a block is the same whenever it is asked for, and the
// part of the range outside the recording is left empty. Thread-safe (no shared state).
void GenerateBlock(const Recording& recording, const BlockRequest& request,
                   quorvex_data_server::DataResponse& out);

// Names of the HWS items that every ultrasound channel carries in every block.
inline constexpr const char* kHwsNames[] = {"sensitivity", "vrch-ampl", "vrch-delay", "vrch-length",
                                            "ampl-threshold"};

}  // namespace data_server
