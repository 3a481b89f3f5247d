/*
 * Turns a passport into everything the server can tell about a recording. The constructor builds
 * the channel scheme and the track and path tables once; positions, times and video frames are
 * computed on request and not cached, so a coordinate gives the same answer whatever was asked
 * before. There is no stored list of frames: FrameAt finds the one covering a coordinate, and
 * NextFrame steps on from where the previous one ended.
 */
#include "data_server/recording.h"

#include <cmath>

#include "data_server/notebook_samples.h"
#include "utils/utf8_path.h"

namespace data_server {
namespace {

constexpr int64_t kMmPerSecond = 11'000;  // about 40 km/h
constexpr int64_t kFrameStep = 600;       // mean frame length, mm; frames are 400 to 800 mm

// Rails ascend from 1 and the magnetic channel, numbered above the eight probes, closes each rail,
// so the result is ordered by rail, then number; two rails give 18 channels.
std::vector<SchemeChannel> BuildScheme(int rails)
{
  // num, name, alpha, gamma, trend, delay_min, delay_max, area, shift, pep, const, ku
  struct Row
  {
    int32_t num;
    const char* name;
    int32_t alpha, gamma, trend, delay_min, delay_max, area, shift, pep, cdelay, ku;
  };
  // For example, 58+ sees a head defect 30·tan 58° = 48 mm ahead, of which its 34° skew leaves
  // 48·cos 34° = 40 mm along the rail; the sign is opposite to the trend.
  static constexpr Row kRows[] = {
      // The regular shifts bring the echoes of a reflector together: an angled probe sees it
      // at depth z from z·tan(alpha) before (forward) or after (backward) it (alpha projected
      // onto the rail's plane for a skewed probe); bolt holes (z 66) for the 42° probes, head
      // defects (z 30) for the 58° and 70° ones. The straight probe is recorded as forward.
      {1, "0", 0, 0, 1, 0, 80, 0, 0, 2, 1, 10},
      {2, "42+", 42, 0, 1, 0, 160, 1, -59, 3, 1, 12},
      {3, "42-", 42, 0, -1, 0, 160, 1, 59, 3, 1, 12},
      {4, "58+", 58, 34, 1, 0, 100, 2, -40, 3, 2, 14},
      {5, "58-", 58, -34, -1, 0, 100, 2, 40, 3, 2, 14},
      {6, "70+", 70, 0, 1, 0, 100, 3, -82, 4, 2, 16},
      {7, "70-", 70, 0, -1, 0, 100, 3, 82, 4, 2, 16},
      {8, "70/14", 70, 14, 1, 0, 100, 3, -80, 4, 2, 16},
  };
  std::vector<SchemeChannel> out;
  for (int32_t rail = 1; rail <= rails; ++rail) {
    for (const Row& r : kRows) {
      SchemeChannel c;
      c.rail = rail;
      c.num = r.num;
      c.name = r.name;
      c.alpha = r.alpha;
      c.gamma = r.gamma;
      c.trend = r.trend;
      c.delay_min = r.delay_min;
      c.delay_max = r.delay_max;
      c.area_num = r.area;
      c.shift = r.shift;
      c.shift_group = CarriageLag(rail);
      c.pep_delay = r.pep;
      c.const_delay = r.cdelay;
      c.ku = r.ku;
      out.push_back(c);
    }
    SchemeChannel mm;
    mm.rail = rail;
    mm.num = kMultimagneticChannel;
    mm.name = "MM";
    mm.area_num = 4;
    // Not a delay, but the band of the lane needs a range that is not empty.
    mm.delay_max = 100;
    // Negated because the views add these shifts: a feature at h on rail 2 is recorded at h + 190,
    // and h + 190 - 150 - 40 gives h again.
    mm.shift = -kMultimagneticLag;
    mm.shift_group = -CarriageLag(rail);
    mm.ampl_max = 4096;
    mm.type = quorvex_data_server::MULTIMAGNETIC;
    out.push_back(mm);
  }
  return out;
}

}  // namespace

// Members are initialised in the order the class declares them, so m_passport must stay first and
// m_channels ahead of m_layout: the later ones read the stored passport, not the moved-from
// argument.
Recording::Recording(Passport passport)
    : m_passport(std::move(passport)), m_channels(BuildScheme(m_passport.rails)),
      m_layout(m_passport.seed, PlantedDefects(m_passport, m_channels)),
      m_path(m_passport.seed, m_passport.start_mm, m_passport.end_mm,
             LinePosition{m_passport.origin_km, m_passport.origin_mm})
{}

void Recording::FillRange(quorvex_data_server::DataRange& out) const
{
  out.set_start_mm(m_passport.start_mm);
  out.set_end_mm(m_passport.end_mm);
  out.set_block_length(m_passport.block_length);
}

void Recording::FillInfo(quorvex_data_server::DataInfo& out, bool with_channels) const
{
  const Passport& p = m_passport;
  out.set_name(p.name);
  for (const SchemeChannel& c : m_channels) {
    if (!with_channels)
      break;
    auto* ch = out.add_channels();
    ch->set_rail(c.rail);
    ch->set_num(c.num);
    ch->set_alpha(c.alpha);
    ch->set_shift(c.shift);
    ch->set_name(c.name);
    ch->set_delay_min(c.delay_min);
    ch->set_delay_max(c.delay_max);
    ch->set_gamma(c.gamma);
    ch->set_trend(c.trend);
    ch->set_type(c.type);
    ch->set_ampl_max(c.ampl_max);
    ch->set_area_num(c.area_num);
    ch->set_shift_group(c.shift_group);
    ch->set_pep_delay(c.pep_delay);
    ch->set_const_delay(c.const_delay);
    ch->set_ku(c.ku);
  }
  out.set_scheme_name(p.scheme_name);
  FillRange(*out.mutable_data_range());
  out.set_orientation(p.orientation);
  out.set_left_rail_num(p.left_rail_num);
  out.set_local_path(utils::to_utf8(p.path));
  if (p.direction_name)
    out.set_direction_name(*p.direction_name);
  if (p.direction_code)
    out.set_direction_code(*p.direction_code);
  if (p.way_name)
    out.set_way_name(*p.way_name);
  if (p.way_code)
    out.set_way_code(*p.way_code);
  if (const auto start = PathCoord(p.start_mm)) {
    out.mutable_start_coord()->set_km(start->km);
    out.mutable_start_coord()->set_mm(start->mm);
  }
  if (const auto end = PathCoord(p.end_mm)) {
    out.mutable_end_coord()->set_km(end->km);
    out.mutable_end_coord()->set_mm(end->mm);
  }
  if (!p.has_start_time)
    return;
  out.mutable_start_time()->set_seconds(p.start_time);
  if (!p.has_end_time)
    return;
  const int64_t end_us = TimeAt(p.end_mm);
  out.mutable_end_time()->set_seconds(end_us / 1'000'000);
  out.mutable_end_time()->set_nanos(int32_t(end_us % 1'000'000) * 1000);
}

// The distance from the start is laid out straight along the heading found for it, not summed step
// by step, so no earlier coordinate is needed; the start itself gives lat0 and lon0.
GpsPosition Recording::Gps(int64_t coord_mm) const
{
  const uint64_t h = Hash(m_passport.seed, 20);
  const double lat0 = 54.0 + 3.0 * Unit(h);
  const double lon0 = 35.0 + 8.0 * Unit(Mix(h));
  const double heading0 = 6.283185307179586 * Unit(Mix(h + 1));
  const double d = double(coord_mm - m_passport.start_mm) / 1000.0;  // metres
  // A gently winding line; the heading swings slowly so that the track curves.
  const double heading = heading0 + 0.4 * std::sin(d / 3000.0);
  const double north = d * std::cos(heading);
  const double east = d * std::sin(heading);
  return {lat0 + north / 111'320.0,
          lon0 + east / (111'320.0 * std::cos(lat0 * 0.017453292519943295))};
}

// Multiplies before dividing to keep the fraction of a second: 5,500 mm past the start adds
// 500,000 µs, where dividing first would add 0.
int64_t Recording::TimeAt(int64_t coord_mm) const
{
  return m_passport.start_time * 1'000'000 +
         (coord_mm - m_passport.start_mm) * 1'000'000 / kMmPerSecond;
}

int64_t Recording::frame_start(int64_t k) const
{
  if (k <= 0)
    return m_passport.start_mm;
  // With at most 100 mm either way on each start, neighbouring starts are 400 to 800 mm apart and
  // stay ascending, which the search in FrameAt relies on.
  const int64_t jitter = int64_t(Hash(m_passport.seed, 30, k) % 201) - 100;
  return m_passport.start_mm + k * kFrameStep + jitter;
}

std::optional<FrameSpan> Recording::FrameAt(int32_t coord_mm) const
{
  if (m_passport.video.empty() || coord_mm < m_passport.start_mm || coord_mm >= m_passport.end_mm)
    return std::nullopt;
  // Starts from the highest frame that could cover the coordinate and walks down at most two. At
  // 1,250 mm past the start k begins at 3, which starts at 1,700 or later; if frame 2 starts at
  // 1,280, frame 1 is the answer.
  int64_t k = (int64_t(coord_mm) - m_passport.start_mm) / kFrameStep + 1;
  while (frame_start(k) > coord_mm)
    --k;
  return FrameSpan{int32_t(frame_start(k)),
                   int32_t(std::min<int64_t>(frame_start(k + 1), m_passport.end_mm)), k};
}

// The last frame is cut at end_mm, so reaching that ends the walk; otherwise next_mm is the first
// coordinate of the following frame.
std::optional<FrameSpan> Recording::NextFrame(const FrameSpan& frame) const
{
  if (frame.next_mm >= m_passport.end_mm)
    return std::nullopt;
  return FrameAt(frame.next_mm);
}

}  // namespace data_server
