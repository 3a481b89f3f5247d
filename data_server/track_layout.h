#pragma once

#include <cstdint>
#include <vector>

namespace data_server {

// Deterministic hashing: every synthetic value is drawn from a hash of the recording's seed and
// the coordinate (or cell) it belongs to, so any block can be built alone and always alike.
// Inline: the block generator calls these for every coordinate of every channel.
inline uint64_t Mix(uint64_t x)
{
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

inline uint64_t Hash(uint64_t seed, int64_t a, int64_t b = 0, int64_t c = 0)
{
  uint64_t h = Mix(seed ^ 0x51ed270b27a3f1c5ULL);
  h = Mix(h ^ uint64_t(a));
  h = Mix(h ^ uint64_t(b) * 0x2545f4914f6cdd1dULL);
  return Mix(h ^ uint64_t(c) * 0x9e3779b97f4a7c15ULL);
}

// A hash mapped to [0, 1).
inline double Unit(uint64_t h)
{
  return double(h >> 11) * (1.0 / 9007199254740992.0);
}

// A point reflector inside the rail: coordinate along the track, depth below the rolling
// surface (mm) and echo strength (amplitude units, up to 255).
struct Reflector
{
  int64_t x = 0;
  int32_t depth = 0;
  int32_t ampl = 0;
};

// Where the track's features lie: rail joints every 25 m with their bolt holes, welds and a few
// defects. Pure functions of the seed; cheap enough to ask again for every block.
class TrackLayout
{
public:
  static constexpr int64_t kJointSpacing = 25'000;
  static constexpr int32_t kRailHeight = 180;  // mm
  static constexpr int32_t kBoltHoleTop = 66;  // depth of the top of a bolt hole, mm

  TrackLayout(uint64_t seed) : m_seed(seed) {}

  // Joint coordinates of a rail within [from, to), ascending.
  void Joints(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const;
  // Bolt-hole centres of the joint at `joint` (both sides of the gap), ascending.
  void BoltHoles(int64_t joint, std::vector<int64_t>& out) const;
  // Weld coordinates of a rail within [from, to), ascending.
  void Welds(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const;
  // Defect reflectors of a rail with x within [from, to), ascending.
  void Defects(int rail, int64_t from, int64_t to, std::vector<Reflector>& out) const;
  // Every reflector (joint faces, bolt holes, welds, defects) of a rail within [from, to).
  void Reflectors(int rail, int64_t from, int64_t to, std::vector<Reflector>& out) const;

  // Index of the rail section (between two joints) that holds x.
  int64_t Section(int rail, int64_t x) const;

private:
  int64_t joint_phase(int rail) const;
  uint64_t m_seed;
};

}  // namespace data_server
