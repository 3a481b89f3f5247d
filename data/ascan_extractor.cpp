#include "data/ascan_extractor.h"

#include <algorithm>
#include <optional>

#include "data/data.h"
#include "data/enum_ultrasound_data.h"
#include "data/range_margin.h"

namespace data {
namespace {

using Sample = quorvex_data_lib::Ultrasound::Sample;
using Ground = quorvex_data_lib::Ultrasound::Ground;

bool by_coord(const Sample& a, const Sample& b)
{
  return a.coord < b.coord;
}

// The search of one channel: the nearest recorded coordinate to the target, and a ground entry
// that covers the target.
struct Search
{
  int64_t target = 0;
  int64_t radius = 0;
  std::vector<Sample> best;
  std::optional<Ground> ground;
  std::vector<Sample> sorted;  // scratch for records whose samples arrive out of order

  void take(const std::vector<Sample>& record_samples, const std::vector<Ground>& record_ground)
  {
    const std::vector<Sample>* samples = &record_samples;
    // The window is found by binary search, which needs the coordinates in order; a server that
    // breaks that order must not yield an inverted window.
    if (!std::is_sorted(samples->begin(), samples->end(), by_coord)) {
      sorted.assign(samples->begin(), samples->end());
      std::stable_sort(sorted.begin(), sorted.end(), by_coord);
      samples = &sorted;
    }
    const int64_t low = target - radius;
    const int64_t high = target + radius;
    auto first = std::lower_bound(samples->begin(), samples->end(), low,
                                  [](const Sample& s, int64_t c) { return s.coord < c; });
    auto last = std::lower_bound(first, samples->end(), high,
                                 [](const Sample& s, int64_t c) { return s.coord < c; });
    while (first != last) {
      auto group_end = std::upper_bound(first, last, *first, by_coord);
      const int64_t distance = std::llabs(first->coord - target);
      if (best.empty() || distance < std::llabs(best.front().coord - target))
        best.assign(first, group_end);
      first = group_end;
    }

    auto covers = [this](const Ground& g) { return g.start <= target && g.end >= target; };
    if (!ground) {
      for (const auto& g : record_ground)
        if (covers(g)) {
          ground = g;
          break;
        }
    } else if (!record_ground.empty() && covers(record_ground.front())) {
      ground = record_ground.front();
    }
  }
};

}  // namespace

void AscanExtractor::Extract(Data& data, int32_t coord, const ChannelKeys& keys,
                             const shifts::Values& shifts, int32_t radius,
                             const ProcessingParam& param, Result& result)
{
  result.clear();
  EnumUltrasoundData walker(data, param);
  const auto range = WidenRange(coord, coord, std::max(0, radius));
  walker.SetCoords(range.first, range.second, shifts);

  for (const ChannelKey& key : keys) {
    // The range keeps the margin of every channel; each walk processes only the channel it is for.
    walker.SetChannels(ChannelKeys{key});
    Search search;
    search.target = int64_t{coord} + shifts.get(key, 0);
    search.radius = std::max(0, radius);
    walker.EnumData([&](const ChannelKey& k, const Channel&, const std::vector<Sample>& samples,
                        const std::vector<Ground>& ground) {
      if (k == key)
        search.take(samples, ground);
    });
    if (!search.best.empty()) {
      result[key] = std::move(search.best);
    } else if (search.ground) {
      result[key] = {Sample{ClampInt32(search.target), search.ground->delay, search.ground->ampl}};
    }
  }
}

}  // namespace data
