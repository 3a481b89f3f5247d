#include "data_server/block_generator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "data_server/recording.h"

namespace data_server {
namespace {

using quorvex_data_server::DataResponse;

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeamHalfWidthDeg = 6.0;
constexpr int32_t kStraightBeamRadius = 8;  // mm around a reflector the straight probe sees it
constexpr int64_t kHwsSection = 100'000;    // HWS values are set anew every 100 m

// Noise: the share of millimetres of a channel with a grain echo, and (angled probes only) with
// an echo of the rolling surface. Most of both stay below the 0 dB level (amplitude 22).
constexpr double kGrainShare = 0.025;
constexpr double kSurfaceShare = 0.02;
constexpr double kDenseGrainShare = 0.4;  // samples="dense"

struct Echo
{
  double delay;   // centre of the run, µs
  int32_t ampl;   // peak amplitude
  int32_t width;  // number of consecutive delays in the run
};

// The stretch of coordinates over which one channel sees one reflector, and the delay of its
// echo on the beam's axis.
struct Trace
{
  int64_t from;
  int64_t to;  // inclusive
  double axis_delay;
  Reflector reflector;
};

struct ChannelGeometry
{
  double alpha_rad = 0;  // in-plane angle of the beam
  bool straight = false;
};

ChannelGeometry Geometry(const SchemeChannel& c)
{
  ChannelGeometry g;
  g.straight = c.alpha == 0;
  // A skewed beam reaches less far along the track: project it onto the rail's plane.
  g.alpha_rad = std::atan(std::tan(c.alpha * kPi / 180.0) * std::cos(c.gamma * kPi / 180.0));
  return g;
}

// Whether a probe sees a kind of reflector at all: the straight probe sees what lies across its
// beam (holes, horizontal splits), the 42° probes the web and foot, the 58° and 70° ones the head.
bool Sees(const SchemeChannel& c, const Reflector& r)
{
  if (r.trend != 0 && r.trend != c.trend)
    return false;
  const bool straight = c.alpha == 0;
  const bool web_probe = !straight && std::abs(c.alpha) < 50;
  const bool head_probe = !straight && !web_probe;
  switch (r.kind) {
  case ReflectorKind::RailEndHead:
  case ReflectorKind::HeadDefect:
    return head_probe;
  case ReflectorKind::BoltHole:
    return straight || web_probe;
  case ReflectorKind::WeldHead:
    return !straight;
  case ReflectorKind::WebDefect:
    return straight;
  case ReflectorKind::RailEndFoot:
  case ReflectorKind::WeldFoot:
  case ReflectorKind::BoltHoleCrack:
  case ReflectorKind::WeldDefect:
  case ReflectorKind::FootDefect:
    return web_probe;
  }
  return false;
}

// The delay (µs) of the echo from depth `depth` on a channel's beam axis, as the default depth
// script reads delays back into depths (the sound paths of each probe type, direct or reflected
// from the rail's faces); nothing when that script gives this depth for no delay.
std::optional<double> AxisDelay(const SchemeChannel& c, double depth)
{
  const auto close = [](int a, int b) { return std::abs(a - b) < 5; };
  const int alpha = std::abs(c.alpha);
  const int gamma = std::abs(c.gamma);
  std::optional<double> t;
  if (close(alpha, 0) && close(gamma, 0)) {
    t = depth / 2.95;
  } else if (close(alpha, 70) && close(gamma, 0)) {
    t = depth / 0.56;
  } else if (close(alpha, 70) && close(gamma, 14)) {
    if (depth <= 0.56 * 72)
      t = depth / 0.56;
  } else if (close(alpha, 58) && close(gamma, 34)) {
    if (depth <= 0.86 * 42)
      t = depth / 0.86;  // direct beam
    else if (depth >= 2 && depth <= (140 - 73) * 0.86 + 2)
      t = 73 + (depth - 2) / 0.86;  // reflected twice
  } else if (close(alpha, 42) && close(gamma, 0)) {
    if (depth <= 1.21 * 110)
      t = depth / 1.21;
    else if (depth > 1.25 * 110 && depth <= 1.25 * 160)
      t = depth / 1.25;
  }
  if (t && (*t < c.delay_min || *t > c.delay_max))
    return std::nullopt;
  return t;
}

void CollectTraces(const SchemeChannel& c, const ChannelGeometry& g,
                   const std::vector<Reflector>& reflectors, int64_t from, int64_t to,
                   std::vector<Trace>& out)
{
  out.clear();
  const double lo = std::tan(g.alpha_rad - kBeamHalfWidthDeg * kPi / 180.0);
  const double hi = std::tan(std::min(g.alpha_rad + kBeamHalfWidthDeg * kPi / 180.0, 1.45));
  for (const Reflector& r : reflectors) {
    if (!Sees(c, r))
      continue;
    const std::optional<double> delay = AxisDelay(c, r.depth);
    if (!delay)
      continue;
    Trace t{0, 0, *delay, r};
    if (g.straight) {
      t.from = r.x - kStraightBeamRadius;
      t.to = r.x + r.length + kStraightBeamRadius;
    } else {
      // The probe at x sees the reflector when (r.x - x) * trend lies in [depth·lo, depth·hi].
      const int64_t near = int64_t(std::ceil(r.depth * lo));
      const int64_t far = int64_t(std::floor(r.depth * hi));
      if (c.trend > 0) {
        t.from = r.x - far;
        t.to = r.x - near;
      } else {
        t.from = r.x + near;
        t.to = r.x + far;
      }
    }
    if (t.to >= from && t.from < to)
      out.push_back(t);
  }
}

bool EchoOf(const ChannelGeometry& g, const Trace& t, int64_t x, Echo& echo)
{
  const Reflector& r = t.reflector;
  double strength = 1.0;
  if (g.straight) {
    const int64_t along = x < r.x ? r.x - x : (x > r.x + r.length ? x - r.x - r.length : 0);
    echo.delay = t.axis_delay;
    strength = 1.0 - double(along) / (kStraightBeamRadius + 1.0);
  } else {
    const double along = double(r.x - x);
    const double depth = r.depth;
    const double angle = std::atan2(std::abs(along), depth);
    const double off = std::abs(angle - g.alpha_rad) / (kBeamHalfWidthDeg * kPi / 180.0);
    if (off > 1.0)
      return false;
    // Off the axis the path to the reflector grows as the slant distance does.
    echo.delay = t.axis_delay * std::hypot(along, depth) * std::cos(g.alpha_rad) / depth;
    strength = 1.0 - 0.7 * off * off;
  }
  echo.ampl = std::max(1, int32_t(r.ampl * strength));
  echo.width = 3 + echo.ampl / 60;
  return true;
}

// Appends one echo as a run of consecutive delays whose amplitude rises and falls. Its peak is
// the delay nearest to the echo's own, so the strongest sample carries the echo's delay.
void AppendRun(const Echo& e, uint64_t noise, const SchemeChannel& c,
               std::vector<std::pair<int32_t, int32_t>>& samples)
{
  const int32_t centre = int32_t(std::lround(e.delay));
  const int32_t first = centre - e.width / 2;
  const double half = e.width / 2.0 + 0.5;
  for (int32_t i = 0; i < e.width; ++i) {
    const int32_t delay = first + i;
    if (delay < c.delay_min || delay > c.delay_max)
      continue;
    int32_t ampl = e.ampl;
    if (delay != centre) {
      const double d = (delay - e.delay) / half;
      const double jitter = 0.8 + 0.15 * Unit(Mix(noise + uint64_t(i)));
      ampl = int32_t(e.ampl * (1.0 - d * d) * jitter);
    }
    samples.emplace_back(delay, std::clamp(ampl, 1, c.ampl_max));
  }
}

class Generator
{
public:
  Generator(const Recording& rec, const BlockRequest& req, int64_t from, int64_t to)
      : m_rec(rec), m_req(req), m_from(from), m_to(to), m_seed(rec.passport().seed),
        m_dense(rec.passport().dense_samples)
  {}

  void Ultrasound(DataResponse& out);
  void Multimagnetic(DataResponse& out);
  void Hws(DataResponse& out);

private:
  void channel_samples(const SchemeChannel& c, DataResponse::Ultrasound& u);
  void channel_ground(const SchemeChannel& c, DataResponse::Ultrasound& u);
  void lost_contact(const SchemeChannel& c);
  void channel_acoustic(DataResponse::Ultrasound& u);

  const Recording& m_rec;
  const BlockRequest& m_req;
  int64_t m_from;
  int64_t m_to;  // exclusive
  uint64_t m_seed;
  bool m_dense;
  std::vector<Reflector> m_reflectors;
  std::vector<Trace> m_traces;
  std::vector<std::pair<int32_t, int32_t>> m_samples;
  std::vector<int64_t> m_points;
  std::vector<std::pair<int64_t, int64_t>> m_lost_contact;  // of the current channel, inclusive
};

void Generator::Ultrasound(DataResponse& out)
{
  int rail = 0;
  for (const SchemeChannel& c : m_rec.channels()) {
    if (c.type != quorvex_data_server::AMPL_DELAY)
      continue;
    if (c.rail != rail) {
      rail = c.rail;
      m_reflectors.clear();
      // Margin: the farthest a beam reaches along the track within the rail height.
      const int64_t lag = CarriageLag(rail);
      m_rec.layout().Reflectors(rail, m_from - 800 - lag, m_to + 800 - lag, m_reflectors);
      for (Reflector& r : m_reflectors)
        r.x += lag;  // from track coordinates to recorded ones
    }
    auto* u = out.add_ultrasound();
    u->set_rail(c.rail);
    u->set_ch_num(c.num);
    channel_samples(c, *u);
    lost_contact(c);
    channel_ground(c, *u);
    channel_acoustic(*u);
  }
}

void Generator::channel_samples(const SchemeChannel& c, DataResponse::Ultrasound& u)
{
  const ChannelGeometry g = Geometry(c);
  CollectTraces(c, g, m_reflectors, m_from, m_to, m_traces);
  const int64_t channel_id = c.rail * 100 + c.num;
  const int32_t span = c.delay_max - c.delay_min;
  for (int64_t x = m_from; x < m_to; ++x) {
    m_samples.clear();
    int runs = 0;
    const uint64_t h = Hash(m_seed, 100 + channel_id, x);
    const double noise = Unit(h);
    if (m_dense) {
      if (noise < kDenseGrainShare) {
        // Grain and surface together: weak echoes, most of them near the surface.
        const double u01 = Unit(Mix(h));
        AppendRun(Echo{c.delay_min + span * u01 * u01, 15 + int32_t(Mix(h + 1) % 56),
                       2 + int32_t(Mix(h + 2) % 4)},
                  Mix(h + 3), c, m_samples);
        ++runs;
      }
    } else if (noise < kGrainShare) {
      // Grain of the metal: a weak echo anywhere in the sweep, now and then above 0 dB.
      const uint64_t k = Mix(h);
      const int32_t ampl = (k & 7) == 0 ? 22 + int32_t((k >> 3) % 16) : 6 + int32_t((k >> 3) % 16);
      AppendRun(Echo{c.delay_min + span * Unit(Mix(k)), ampl, 2 + int32_t((k >> 8) % 3)},
                Mix(h + 3), c, m_samples);
      ++runs;
    } else if (!g.straight && noise < kGrainShare + kSurfaceShare) {
      // The rolling surface: early echoes of the angled probes.
      const uint64_t k = Mix(h);
      AppendRun(Echo{c.delay_min + 1.0 + double(k % 8), 8 + int32_t((k >> 4) % 19), 3}, Mix(h + 3),
                c, m_samples);
      ++runs;
    }
    for (const Trace& t : m_traces) {
      Echo e;
      if (x >= t.from && x <= t.to && EchoOf(g, t, x, e)) {
        AppendRun(e, Mix(h + uint64_t(t.reflector.x)), c, m_samples);
        ++runs;
      }
    }
    if (m_samples.empty())
      continue;
    if (runs > 1) {
      // Runs met: keep one sample per delay, the strongest.
      std::sort(m_samples.begin(), m_samples.end());
      size_t w = 0;
      for (size_t i = 0; i < m_samples.size(); ++i) {
        if (w > 0 && m_samples[w - 1].first == m_samples[i].first)
          m_samples[w - 1].second = std::max(m_samples[w - 1].second, m_samples[i].second);
        else
          m_samples[w++] = m_samples[i];
      }
      m_samples.resize(w);
    }
    auto* strobe = u.add_strobes();
    strobe->set_offset(int32_t(x - m_req.start_mm));
    strobe->mutable_samples()->Reserve(int(m_samples.size()));
    for (const auto& [delay, ampl] : m_samples) {
      auto* s = strobe->add_samples();
      s->set_delay(delay);
      s->set_ampl(ampl);
    }
  }
}

void Generator::channel_ground(const SchemeChannel& c, DataResponse::Ultrasound& u)
{
  if (c.alpha != 0)
    return;
  // The bottom echo, in 50 mm pieces; lost over bolt holes, under web splits, at the rail gap
  // and wherever acoustic contact is lost.
  constexpr int64_t kPiece = 50;
  std::vector<std::pair<int64_t, int64_t>> lost = m_lost_contact;
  for (const Reflector& r : m_reflectors) {
    if (r.kind == ReflectorKind::BoltHole)
      lost.emplace_back(r.x - TrackLayout::kBoltHoleRadius - 4,
                        r.x + TrackLayout::kBoltHoleRadius + 4);
    else if (r.kind == ReflectorKind::WebDefect)
      lost.emplace_back(r.x - 4, r.x + r.length + 4);
    else if (r.kind == ReflectorKind::RailEndHead)
      lost.emplace_back(r.x - 6, r.x + 6);
  }
  const int32_t bottom = int32_t(std::lround(*AxisDelay(c, TrackLayout::kRailHeight)));
  const int64_t first = (m_from >= 0 ? m_from / kPiece : (m_from - kPiece + 1) / kPiece) * kPiece;
  for (int64_t piece = first; piece < m_to; piece += kPiece) {
    const uint64_t h = Hash(m_seed, 200 + c.rail, piece);
    // The rail's height changes little: the delay steps by a microsecond now and then, over
    // stretches of two metres.
    const int64_t stretch = (piece >= 0 ? piece : piece - 1999) / 2000;
    const uint64_t k = Hash(m_seed, 210 + c.rail, stretch);
    const int32_t delay = bottom + (Unit(k) < 0.7 ? 0 : (k & 1 ? 1 : -1));
    const int32_t ampl = 150 + int32_t(Mix(h) % 71);
    int64_t a = std::max(piece, m_from);
    const int64_t end = std::min(piece + kPiece, m_to) - 1;
    while (a <= end) {
      // Step over every lost stretch that holds a (they may overlap), then stop before the next.
      for (bool moved = true; moved && a <= end;) {
        moved = false;
        for (const auto& [lf, lt] : lost)
          if (a >= lf && a <= lt) {
            a = lt + 1;
            moved = true;
          }
      }
      if (a > end)
        break;
      int64_t b = end;
      for (const auto& [lf, lt] : lost) {
        if (lf > a && lf <= b)
          b = lf - 1;
      }
      auto* gnd = u.add_ground();
      gnd->set_start(int32_t(a - m_req.start_mm));
      gnd->set_end(int32_t(b - m_req.start_mm));
      gnd->set_ampl(ampl);
      gnd->set_delay(delay);
      a = b + 1;
    }
  }
}

void Generator::lost_contact(const SchemeChannel& c)
{
  // Segments of lost acoustic contact: now and then on any channel, and at every rail gap.
  constexpr int64_t kCell = 10'000;
  const int64_t channel_id = c.rail * 100 + c.num;
  m_lost_contact.clear();
  const int64_t first_cell = (m_from >= kCell ? m_from / kCell : (m_from - kCell + 1) / kCell) - 1;
  for (int64_t cell = first_cell; cell * kCell < m_to; ++cell) {
    const uint64_t h = Hash(m_seed, 300 + channel_id, cell);
    if (Unit(h) >= 0.08)
      continue;
    const int64_t a = cell * kCell + int64_t(Mix(h) % kCell);
    m_lost_contact.emplace_back(a, a + 30 + int64_t(Mix(h + 1) % 220));
  }
  m_points.clear();
  const int64_t lag = CarriageLag(c.rail);
  m_rec.layout().Joints(c.rail, m_from - 20 - lag, m_to + 20 - lag, m_points);
  for (const int64_t joint : m_points)
    m_lost_contact.emplace_back(joint + lag - 12, joint + lag + 12);
  std::sort(m_lost_contact.begin(), m_lost_contact.end());
}

void Generator::channel_acoustic(DataResponse::Ultrasound& u)
{
  for (const auto& [a, b] : m_lost_contact) {
    const int64_t s = std::max(a, m_from);
    const int64_t e = std::min(b, m_to - 1);
    if (s > e)
      continue;
    auto* seg = u.add_acoustic();
    seg->set_start(int32_t(s - m_req.start_mm));
    seg->set_end(int32_t(e - m_req.start_mm));
  }
}

void Generator::Multimagnetic(DataResponse& out)
{
  const TrackLayout& layout = m_rec.layout();
  const int64_t first = m_req.start_mm;
  for (int32_t rail = 1; rail <= m_rec.passport().rails; ++rail) {
    // Reading at recorded coordinate x sees the track at x minus the lags.
    const int64_t lag = kMultimagneticLag + CarriageLag(rail);
    std::vector<int64_t> welds;
    layout.Welds(rail, m_from - lag - 200, m_to - lag + 200, welds);
    std::vector<int64_t> joints;
    layout.Joints(rail, m_from - lag - 1000, m_to - lag + 1000, joints);
    std::vector<int64_t> holes;
    for (const int64_t j : joints)
      layout.BoltHoles(j, holes);
    const double drift_phase = 6.283 * Unit(Hash(m_seed, 400, rail));
    for (int32_t s = 0; s < kMultimagneticSensors; ++s) {
      auto* mm = out.add_multimagnetic();
      mm->set_rail(rail);
      mm->set_ch_num(kMultimagneticChannel + s);
      mm->set_byte_per_sample(2);
      mm->set_step_mm(kMultimagneticStep);
      const uint64_t hs = Hash(m_seed, 401, rail, s);
      const int32_t base = int32_t(hs % 61) - 30;
      const double gain = 0.7 + 0.6 * Unit(Mix(hs));
      auto* data = mm->mutable_data();
      // Reading i lies at the block start plus i steps, so the readings of a block that begins
      // before the recording start there too.
      data->Reserve(int((m_to - first) / kMultimagneticStep + 1));
      for (int64_t x_rec = first; x_rec < m_to; x_rec += kMultimagneticStep) {
        const int64_t x = x_rec - lag;
        // Each rail section between two joints is magnetised on its own: steps at the joints.
        const int64_t section = layout.Section(rail, x);
        const double level = double(int64_t(Hash(m_seed, 402, rail, section) % 301) - 150);
        double v = base + gain * level + 20.0 * std::sin(double(x) / 37'000.0 + drift_phase);
        for (const int64_t w : welds) {
          const double d = double(x - w) / 25.0;
          v += gain * 260.0 * std::exp(-d * d);
        }
        for (const int64_t hole : holes) {
          const double d = double(x - hole) / 10.0;
          if (std::abs(d) < 5)
            v -= 60.0 * std::exp(-d * d);
        }
        v += double(int64_t(Hash(m_seed, 403 + s, rail, x_rec) % 9) - 4);
        data->Add(std::clamp(int32_t(std::lround(v)), -32768, 32767));
      }
    }
  }
}

void Generator::Hws(DataResponse& out)
{
  const int64_t section = m_req.start_mm >= 0 ? m_req.start_mm / kHwsSection
                                              : (m_req.start_mm - kHwsSection + 1) / kHwsSection;
  for (const SchemeChannel& c : m_rec.channels()) {
    if (c.type != quorvex_data_server::AMPL_DELAY)
      continue;
    const uint64_t h = Hash(m_seed, 500 + c.rail * 100 + c.num, section);
    const int32_t values[] = {
        36 + int32_t(h % 10),           // sensitivity, dB
        14 + int32_t(Mix(h) % 12),      // vrch-ampl, dB
        int32_t(Mix(h + 1) % 11),       // vrch-delay
        2 + int32_t(Mix(h + 2) % 25),   // vrch-length, µs
        24 + int32_t(Mix(h + 3) % 16),  // ampl-threshold
    };
    for (size_t i = 0; i < std::size(kHwsNames); ++i) {
      auto* item = out.add_hws();
      item->set_rail(c.rail);
      item->set_num(c.num);
      item->set_value(values[i]);
      item->set_name(kHwsNames[i]);
    }
  }
}

}  // namespace

void GenerateBlock(const Recording& recording, const BlockRequest& request, DataResponse& out)
{
  out.set_start_mm(request.start_mm);
  const Passport& p = recording.passport();
  const int64_t from = std::max<int64_t>(request.start_mm, p.start_mm);
  const int64_t to = std::min<int64_t>(request.end_mm, p.end_mm);
  if (from >= to)
    return;
  const int64_t us = recording.TimeAt(from);
  out.mutable_second_mark()->set_sec(int32_t(us / 1'000'000));
  out.mutable_second_mark()->set_mks(int32_t(us % 1'000'000));
  Generator g(recording, request, from, to);
  if (request.ultrasound)
    g.Ultrasound(out);
  if (request.multimagnetic)
    g.Multimagnetic(out);
  if (request.hws)
    g.Hws(out);
}

}  // namespace data_server
