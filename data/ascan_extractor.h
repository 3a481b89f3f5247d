#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "channels/channel_key.h"
#include "data/processing_param.h"
#include "quorvex_data_lib/records.h"
#include "shifts/shifts.h"

class Data;

namespace data {

// Builds the A-scans of a set of channels at a cursor coordinate.
class AscanExtractor
{
public:
  using Result = std::map<ChannelKey, std::vector<quorvex_data_lib::Ultrasound::Sample>>;

  // Clears `result`; then for every key, with t = coord + shifts.get(key, 0): all processed samples
  // of the one recorded coordinate nearest to t within [t - radius, t + radius) (the lower one on a
  // tie); when there is none but a ground entry of the key covers t, one sample {t, its delay, its
  // ampl}; otherwise no entry. Samples arriving out of coordinate order are sorted first.
  static void Extract(Data& data, int32_t coord, const ChannelKeys& keys,
                      const shifts::Values& shifts, int32_t radius, const ProcessingParam& param,
                      Result& result);
};

}  // namespace data
