#pragma once

namespace data {

// The ultrasound processing of a view. Two 4-byte ints, mode then threshold: the tile hash feeds
// the 8 bytes as stored, so keep both fields and their order.
//  mode: 0 none, 1 "Raster", 2 "Front", 3 "Max", 4 "AbsMax"; any other value leaves samples as
//        they are.
//  threshold: a sample or ground entry passes when its amplitude is strictly greater. Views store
//        the chosen linear amplitude level minus one. Negative values are treated as 0.
struct ProcessingParam
{
  enum Mode : int
  {
    eNone = 0,
    eRaster = 1,
    eFront = 2,
    eMax = 3,
    eAbsMax = 4,
  };

  int mode = eNone;
  int threshold = 0;

  bool operator==(const ProcessingParam& other) const
  {
    return mode == other.mode && threshold == other.threshold;
  }
  bool operator!=(const ProcessingParam& other) const { return !(*this == other); }
};

static_assert(sizeof(ProcessingParam) == 8, "ProcessingParam is hashed as 8 bytes");

}  // namespace data
