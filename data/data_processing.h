#pragma once

#include <vector>

#include "data/processing_param.h"
#include "quorvex_data_lib/records.h"

namespace data {

// Applies a processing mode to the samples and ground entries of one ultrasound channel record of
// one block. The samples are taken in the order received:
//  - a stretch is a maximal run of consecutive samples whose ampl is above the threshold;
//  - a run is a part of a stretch at one coord whose delays step up by one per sample;
//  - an echo is a part of a run from a start to the trough that follows its peak.
// "Raster" keeps every stretch, "Front" every echo from its start to its peak, "Max" every echo's
// peak, "AbsMax" every sample equal to its run's maximum. Every output is a subsequence of the
// input. Ground entries above the threshold are kept unless the mode is 0, or 1 with threshold 0.
//
// One object belongs to one enumerator on one thread. Results returned by reference stay valid
// until the next call of the same kind on the same object.
class DataProcessing
{
public:
  using Samples = std::vector<quorvex_data_lib::Ultrasound::Sample>;
  using Grounds = std::vector<quorvex_data_lib::Ultrasound::Ground>;

  // Copies the parameter; a negative threshold is stored as 0.
  explicit DataProcessing(const ProcessingParam& param);

  const ProcessingParam& param() const { return m_param; }

  // False when the mode leaves the samples unchanged (`out` is then untouched); otherwise `out` is
  // cleared, filled and the result is true. A negative threshold counts as 0.
  static bool Process(const ProcessingParam& param, const Samples& in, Samples& out);
  // The processed samples: the scratch vector, or `in` itself when the mode changes nothing.
  const Samples& Process(const Samples& in);

  // False (out untouched) for mode 0, or mode 1 with threshold 0; else keeps the entries above the
  // threshold and returns true.
  static bool Process(const ProcessingParam& param, const Grounds& in, Grounds& out);
  const Grounds& Process(const Grounds& in);

private:
  ProcessingParam m_param;
  Samples m_samples;
  Grounds m_grounds;
};

}  // namespace data
