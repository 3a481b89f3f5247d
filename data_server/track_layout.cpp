#include "data_server/track_layout.h"

#include <algorithm>

namespace data_server {
namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

constexpr int64_t kWeldCell = 100'000;
constexpr int64_t kDefectCell = 50'000;

}  // namespace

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

void TrackLayout::Joints(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const
{
  const int64_t phase = joint_phase(rail);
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
  for (int i = per_side - 1; i >= 0; --i)
    out.push_back(joint - kOffsets[i]);
  for (int i = 0; i < per_side; ++i)
    out.push_back(joint + kOffsets[i]);
}

void TrackLayout::Welds(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const
{
  for (int64_t cell = FloorDiv(from - kWeldCell, kWeldCell); cell * kWeldCell < to; ++cell) {
    const uint64_t h = Hash(m_seed, 4, rail, cell);
    if (Unit(h) >= 0.6)
      continue;
    const int64_t x = cell * kWeldCell + 5'000 + int64_t(Mix(h) % 90'000);
    if (x >= from && x < to)
      out.push_back(x);
  }
}

void TrackLayout::Defects(int rail, int64_t from, int64_t to, std::vector<Reflector>& out) const
{
  for (int64_t cell = FloorDiv(from - kDefectCell, kDefectCell); cell * kDefectCell < to; ++cell) {
    const uint64_t h = Hash(m_seed, 5, rail, cell);
    if (Unit(h) >= 0.15)
      continue;
    const uint64_t g = Mix(h);
    Reflector r;
    r.x = cell * kDefectCell + int64_t(g % kDefectCell);
    r.depth = 8 + int32_t(Mix(g) % 53);
    r.ampl = 130 + int32_t(Mix(g + 1) % 120);
    if (r.x >= from && r.x < to)
      out.push_back(r);
  }
}

void TrackLayout::Reflectors(int rail, int64_t from, int64_t to, std::vector<Reflector>& out) const
{
  std::vector<int64_t> points;
  Joints(rail, from - 400, to + 400, points);
  for (const int64_t joint : points) {
    // The rail end faces: reflectors over the whole height at the gap.
    for (int32_t depth = 20; depth < kRailHeight; depth += 30)
      if (joint >= from && joint < to)
        out.push_back({joint, depth, 230});
    std::vector<int64_t> holes;
    BoltHoles(joint, holes);
    for (const int64_t hole : holes)
      if (hole >= from && hole < to)
        out.push_back({hole, kBoltHoleTop, 210});
  }
  points.clear();
  Welds(rail, from, to, points);
  for (const int64_t weld : points) {
    out.push_back({weld, 22, 70});
    out.push_back({weld, kRailHeight - 10, 95});
  }
  Defects(rail, from, to, out);
  std::sort(out.begin(), out.end(),
            [](const Reflector& a, const Reflector& b) { return a.x < b.x; });
}

}  // namespace data_server
