/*
 * Draws a rail's joints, bolt holes, welds and defects from hashes of the seed and a cell, joint
 * or weld coordinate. The second argument of Hash keeps the draws apart (1 and 2 for joints, 3
 * bolt holes, 4 welds, 5 to 7 defects), so changing one gives a different track for the same seed.
 * Where a feature depends on neighbours, the search reaches past [from, to) and the result is then
 * cut to it, so adjoining windows agree at their border. Results are appended to `out`, which is
 * not cleared.
 */
#include "data_server/track_layout.h"

#include <algorithm>

namespace data_server {
namespace {

// Rounds down for negative values too, where plain division rounds towards zero: FloorDiv(-1,
// 25'000) is -1, not 0. Without it the cells on both sides of zero would share an index.
int64_t FloorDiv(int64_t a, int64_t b)
{
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

constexpr int64_t kWeldCell = 100'000;
constexpr int64_t kDefectCell = 50'000;
constexpr int64_t kPlantedClearance = 3'000;  // nothing random this close to a planted defect
constexpr int64_t kWeldClearance = 1'500;     // random defects keep this far from welds

bool ByX(const Reflector& a, const Reflector& b)
{
  return a.x < b.x;
}

}  // namespace

// Coordinate of joint number 0: 0 to 24'999 on rail 1. Any other rail shifts it by -80 to 79, so
// it can be slightly negative.
int64_t TrackLayout::joint_phase(int rail) const
{
  const int64_t base = int64_t(Hash(m_seed, 1) % kJointSpacing);
  // The joints of the second rail are staggered by a few centimetres.
  return rail == 1 ? base : base + int64_t(Hash(m_seed, 2, rail) % 160) - 80;
}

int64_t TrackLayout::Section(int rail, int64_t x) const
{
  return FloorDiv(x - joint_phase(rail), kJointSpacing);
}

int64_t TrackLayout::JointDistance(int rail, int64_t x) const
{
  // r is the distance past the joint on the left, 0 to 24'999. At 24'000 the next joint is nearer,
  // so the result is 1'000.
  const int64_t r = (x - joint_phase(rail)) - Section(rail, x) * kJointSpacing;
  return std::min(r, kJointSpacing - r);
}

void TrackLayout::Joints(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const
{
  const int64_t phase = joint_phase(rail);
  // Starts at the last joint at or before `from`, which is why each x is still checked against
  // `from`.
  for (int64_t k = FloorDiv(from - phase, kJointSpacing);; ++k) {
    const int64_t x = k * kJointSpacing + phase;
    if (x >= to)
      break;
    if (x >= from)
      out.push_back(x);
  }
}

void TrackLayout::BoltHoles(int64_t joint, std::vector<int64_t>& out) const
{
  // Two or three holes on each side, as on four- and six-hole fishplates.
  const int per_side = (Hash(m_seed, 3, joint) & 1) ? 3 : 2;
  static constexpr int64_t kOffsets[3] = {65, 205, 345};
  // The farthest hole goes first on the left side to keep the list ascending: with two per side,
  // -205, -65, 65, 205 around the joint.
  for (int i = per_side - 1; i >= 0; --i)
    out.push_back(joint - kOffsets[i]);
  for (int i = 0; i < per_side; ++i)
    out.push_back(joint + kOffsets[i]);
}

bool TrackLayout::clear_of_planted(int rail, int64_t x) const
{
  for (const Planted& p : m_planted)
    if (p.rail == rail && std::abs(p.defect.x - x) < kPlantedClearance)
      return false;
  return true;
}

void TrackLayout::random_welds(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const
{
  for (int64_t cell = FloorDiv(from - kWeldCell, kWeldCell); cell * kWeldCell < to; ++cell) {
    const uint64_t h = Hash(m_seed, 4, rail, cell);
    if (Unit(h) >= 0.6)
      continue;
    // Lands 5'000 to 94'999 into the cell, so random welds of neighbouring cells stay over 10 m
    // apart and come out ascending. Mix(h) is used because h itself already passed the 0.6 test
    // and is no longer evenly spread.
    const int64_t x = cell * kWeldCell + 5'000 + int64_t(Mix(h) % 90'000);
    // A weld never lies in a fishplate joint.
    if (x >= from && x < to && JointDistance(rail, x) >= kJointClearance &&
        clear_of_planted(rail, x))
      out.push_back(x);
  }
}

void TrackLayout::Welds(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const
{
  // Only the part appended here is sorted; earlier entries of `out` keep their places.
  const size_t first = out.size();
  random_welds(rail, from, to, out);
  for (const Planted& p : m_planted)
    if (p.rail == rail && p.has_weld && p.weld >= from && p.weld < to)
      out.push_back(p.weld);
  std::sort(out.begin() + std::ptrdiff_t(first), out.end());
}

void TrackLayout::Defects(int rail, int64_t from, int64_t to, std::vector<Reflector>& out) const
{
  const size_t first = out.size();
  const auto add = [&](const Reflector& r) {
    if (r.x >= from && r.x < to)
      out.push_back(r);
  };
  // Welds and the cracks of their own.
  std::vector<int64_t> points;
  // The wider range finds welds outside the window that still keep defects inside it away, or
  // whose crack, up to 8 mm off, falls inside. Planted welds are not in this list, so they get no
  // random crack.
  random_welds(rail, from - kWeldClearance, to + kWeldClearance, points);
  const std::vector<int64_t> welds = points;
  for (const int64_t weld : welds) {
    const uint64_t h = Hash(m_seed, 6, rail, weld);
    if (Unit(h) < 0.12)
      add({weld + int64_t(Mix(h) % 17) - 8, 40 + int32_t(Mix(h + 1) % 71),
           150 + int32_t(Mix(h + 2) % 51), ReflectorKind::WeldDefect, 0, 0});
  }
  // Now and then a crack grows from a bolt hole, upwards and to one side.
  points.clear();
  // The farthest hole is 345 mm from its joint and the crack 25 mm further, 370 in all, so 400
  // misses none.
  Joints(rail, from - 400, to + 400, points);
  std::vector<int64_t> holes;
  for (const int64_t joint : points) {
    const uint64_t h = Hash(m_seed, 7, rail, joint);
    if (Unit(h) >= 0.06)
      continue;
    holes.clear();
    BoltHoles(joint, holes);
    const int64_t hole = holes[Mix(h) % holes.size()];
    const int32_t side = (Mix(h + 1) & 1) ? 1 : -1;
    add({hole + 25 * side, 45, 170, ReflectorKind::BoltHoleCrack, side, 0});
  }
  // Defects of the plain rail, clear of joints, welds and planted defects.
  for (int64_t cell = FloorDiv(from - kDefectCell, kDefectCell); cell * kDefectCell < to; ++cell) {
    const uint64_t h = Hash(m_seed, 5, rail, cell);
    if (Unit(h) >= 0.15)
      continue;
    const uint64_t g = Mix(h);
    Reflector r;
    // Any place in the cell is possible; a candidate that fails a check below is dropped, not
    // moved, so the real density is under 15% of the cells.
    r.x = cell * kDefectCell + int64_t(g % kDefectCell);
    if (r.x < from || r.x >= to || JointDistance(rail, r.x) < kJointClearance ||
        !clear_of_planted(rail, r.x))
      continue;
    if (std::any_of(welds.begin(), welds.end(),
                    [&](int64_t w) { return std::abs(w - r.x) < kWeldClearance; }))
      continue;
    // 60% head, 20% web and 20% foot defects. Only web defects get a length, 30 to 120 mm.
    const double kind = Unit(Mix(g + 3));
    if (kind < 0.6) {
      r.kind = ReflectorKind::HeadDefect;
      r.depth = 5 + int32_t(Mix(g) % 31);
      r.ampl = 140 + int32_t(Mix(g + 1) % 101);
    } else if (kind < 0.8) {
      r.kind = ReflectorKind::WebDefect;
      r.depth = 85 + int32_t(Mix(g) % 31);
      r.ampl = 150 + int32_t(Mix(g + 1) % 51);
      r.length = 30 + int32_t(Mix(g + 2) % 91);
    } else {
      r.kind = ReflectorKind::FootDefect;
      r.depth = 150 + int32_t(Mix(g) % 23);
      r.ampl = 150 + int32_t(Mix(g + 1) % 61);
    }
    out.push_back(r);
  }
  // Planted defects skip the clearance checks and need only lie in the window.
  for (const Planted& p : m_planted)
    if (p.rail == rail)
      add(p.defect);
  std::sort(out.begin() + std::ptrdiff_t(first), out.end(), ByX);
}

void TrackLayout::Reflectors(int rail, int64_t from, int64_t to, std::vector<Reflector>& out) const
{
  std::vector<int64_t> points;
  Joints(rail, from - 400, to + 400, points);
  for (const int64_t joint : points) {
    // The corners of the rail ends at the gap.
    if (joint >= from && joint < to) {
      out.push_back({joint, 12, 200, ReflectorKind::RailEndHead, 0, 0});
      out.push_back({joint, 170, 190, ReflectorKind::RailEndFoot, 0, 0});
    }
    std::vector<int64_t> holes;
    BoltHoles(joint, holes);
    for (const int64_t hole : holes)
      if (hole >= from && hole < to)
        out.push_back({hole, kBoltHoleTop, 220, ReflectorKind::BoltHole, 0, 0});
  }
  points.clear();
  // Unlike the list inside Defects, this one includes the planted welds.
  Welds(rail, from, to, points);
  for (const int64_t weld : points) {
    out.push_back({weld, 22, 70, ReflectorKind::WeldHead, 0, 0});
    out.push_back({weld, kRailHeight - 10, 95, ReflectorKind::WeldFoot, 0, 0});
  }
  Defects(rail, from, to, out);
  // Sorts all of `out`, including entries that were there before the call. Entries with equal x,
  // such as the two corners of a rail end, have no fixed order.
  std::sort(out.begin(), out.end(), ByX);
}

}  // namespace data_server
