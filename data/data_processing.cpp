#include "data/data_processing.h"

#include <algorithm>

namespace data {
namespace {

using Sample = quorvex_data_lib::Ultrasound::Sample;
using Ground = quorvex_data_lib::Ultrasound::Ground;

int effective_threshold(const ProcessingParam& param)
{
  return std::max(0, param.threshold);
}

void filter_ground(int threshold, const std::vector<Ground>& in, std::vector<Ground>& out)
{
  out.clear();
  out.reserve(in.size());
  for (const auto& ground : in)
    if (ground.ampl > threshold)
      out.push_back(ground);
}

// End of the run that starts at `first` within the stretch ending at `stretch_end`: same coord,
// delays stepping up by exactly one per sample, always compared with the run's first sample.
size_t run_end(const std::vector<Sample>& in, size_t first, size_t stretch_end)
{
  size_t i = first + 1;
  while (i < stretch_end && in[i].coord == in[first].coord &&
         int(in[i].delay) - int(in[first].delay) == int(i - first))
    ++i;
  return i;
}

void abs_max(const std::vector<Sample>& in, size_t first, size_t last, std::vector<Sample>& out)
{
  int top = in[first].ampl;
  for (size_t i = first + 1; i < last; ++i)
    top = std::max<int>(top, in[i].ampl);
  for (size_t i = first; i < last; ++i)
    if (in[i].ampl == top)
      out.push_back(in[i]);
}

// Cuts a run into echoes: a rising phase up to the peak, ended by a sample at most half the peak,
// then a trough phase ended by a sample at least twice the trough; the trough begins the next echo.
void echoes(const std::vector<Sample>& in, size_t first, size_t last, bool front,
            std::vector<Sample>& out)
{
  auto emit = [&](size_t start, size_t peak) {
    if (front)
      out.insert(out.end(), in.begin() + start, in.begin() + peak + 1);
    else
      out.push_back(in[peak]);
  };
  size_t p = first;
  while (p < last) {
    size_t peak = p;
    int top = in[p].ampl;
    size_t q = p;
    for (; q < last; ++q) {
      const int a = in[q].ampl;
      if (a > top) {
        peak = q;
        top = a;
      } else if (2 * a <= top) {
        break;
      }
    }
    if (q == last) {
      emit(p, peak);
      return;
    }
    size_t trough = q;
    int low = in[q].ampl;
    size_t r = q;
    for (; r < last; ++r) {
      const int a = in[r].ampl;
      if (a <= low) {
        trough = r;
        low = a;
      } else if (a >= 2 * low) {
        break;
      }
    }
    emit(p, peak);
    if (r == last)
      return;
    // With amplitudes of 0 or less the trough can fall on the echo's own start; step past it so
    // the walk always ends and every echo is emitted once.
    p = trough > p ? trough : peak + 1;
  }
}

}  // namespace

DataProcessing::DataProcessing(const ProcessingParam& param) : m_param(param)
{
  m_param.threshold = effective_threshold(param);
}

bool DataProcessing::Process(const ProcessingParam& param, const Samples& in, Samples& out)
{
  const int threshold = effective_threshold(param);
  switch (param.mode) {
  case ProcessingParam::eRaster:
    if (threshold == 0)
      return false;
    break;
  case ProcessingParam::eFront:
  case ProcessingParam::eMax:
  case ProcessingParam::eAbsMax:
    break;
  default:
    return false;
  }
  out.clear();
  out.reserve(in.size());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    if (in[i].ampl <= threshold) {
      ++i;
      continue;
    }
    size_t stretch_end = i;
    while (stretch_end < n && in[stretch_end].ampl > threshold)
      ++stretch_end;
    if (param.mode == ProcessingParam::eRaster) {
      out.insert(out.end(), in.begin() + i, in.begin() + stretch_end);
    } else {
      for (size_t first = i; first < stretch_end;) {
        const size_t last = run_end(in, first, stretch_end);
        if (param.mode == ProcessingParam::eAbsMax)
          abs_max(in, first, last, out);
        else
          echoes(in, first, last, param.mode == ProcessingParam::eFront, out);
        first = last;
      }
    }
    i = stretch_end;
  }
  return true;
}

const DataProcessing::Samples& DataProcessing::Process(const Samples& in)
{
  return Process(m_param, in, m_samples) ? m_samples : in;
}

bool DataProcessing::Process(const ProcessingParam& param, const Grounds& in, Grounds& out)
{
  const int threshold = effective_threshold(param);
  if (param.mode == ProcessingParam::eNone ||
      (param.mode == ProcessingParam::eRaster && threshold == 0))
    return false;
  filter_ground(threshold, in, out);
  return true;
}

const DataProcessing::Grounds& DataProcessing::Process(const Grounds& in)
{
  return Process(m_param, in, m_grounds) ? m_grounds : in;
}

}  // namespace data
