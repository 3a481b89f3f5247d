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

// What a reflector is; it decides which probes see it (the block generator's rule).
enum class ReflectorKind : uint8_t
{
  RailEndHead,    // upper corner of a rail end at the gap: the head probes (58°, 70°)
  RailEndFoot,    // lower corner of a rail end: the 42° probes
  BoltHole,       // top of a bolt hole in the web: the straight and the 42° probes
  WeldHead,       // weld reinforcement in the head: the angled probes
  WeldFoot,       // weld reinforcement in the foot: the 42° probes
  HeadDefect,     // transverse crack or spalling in the head: the head probes
  BoltHoleCrack,  // crack growing from a bolt hole: the 42° probes looking its way
  WeldDefect,     // lack of fusion in a weld: the 42° probes
  WebDefect,      // horizontal split of the web: the straight probe; no bottom echo under it
  FootDefect,     // crack in the foot: the 42° probes
};

// True for the kinds an inspector marks in the notebook.
inline bool IsDefect(ReflectorKind kind)
{
  return kind >= ReflectorKind::HeadDefect;
}

// A reflector inside the rail: coordinate along the track, depth below the rolling surface (mm),
// echo strength (amplitude units, up to 255), what it is, the one trend that sees it (a planar
// crack reflects towards one side only; 0 for both) and its extent along the track from x (mm,
// 0 for a point).
struct Reflector
{
  int64_t x = 0;
  int32_t depth = 0;
  int32_t ampl = 0;
  ReflectorKind kind = ReflectorKind::HeadDefect;
  int32_t trend = 0;
  int32_t length = 0;
};

// Where the track's features lie: rail joints every 25 m with their bolt holes, welds and
// defects. Pure functions of the seed and of the few defects planted at construction (those of
// the recording's notebook); cheap enough to ask again for every block.
class TrackLayout
{
public:
  static constexpr int64_t kJointSpacing = 25'000;
  static constexpr int32_t kRailHeight = 180;  // mm
  static constexpr int32_t kBoltHoleTop = 66;  // depth of the top of a bolt hole, mm
  static constexpr int32_t kBoltHoleRadius = 14;
  static constexpr int64_t kJointClearance = 2'000;  // defects and welds keep off joints, mm

  // A defect placed on purpose on one rail, and the weld it lies in when has_weld.
  struct Planted
  {
    int rail = 0;
    Reflector defect;
    int64_t weld = 0;
    bool has_weld = false;
  };

  explicit TrackLayout(uint64_t seed, std::vector<Planted> planted = {})
      : m_seed(seed), m_planted(std::move(planted))
  {}

  // Joint coordinates of a rail within [from, to), ascending.
  void Joints(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const;
  // Bolt-hole centres of the joint at `joint` (both sides of the gap), ascending.
  void BoltHoles(int64_t joint, std::vector<int64_t>& out) const;
  // Weld coordinates of a rail within [from, to), ascending.
  void Welds(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const;
  // Defect reflectors of a rail with x within [from, to), ascending.
  void Defects(int rail, int64_t from, int64_t to, std::vector<Reflector>& out) const;
  // Every reflector (rail ends, bolt holes, welds, defects) of a rail within [from, to), by x.
  void Reflectors(int rail, int64_t from, int64_t to, std::vector<Reflector>& out) const;

  // Index of the rail section (between two joints) that holds x.
  int64_t Section(int rail, int64_t x) const;
  // Distance from x to the nearest joint of the rail.
  int64_t JointDistance(int rail, int64_t x) const;

  const std::vector<Planted>& planted() const { return m_planted; }

private:
  int64_t joint_phase(int rail) const;
  void random_welds(int rail, int64_t from, int64_t to, std::vector<int64_t>& out) const;
  bool clear_of_planted(int rail, int64_t x) const;

  uint64_t m_seed;
  std::vector<Planted> m_planted;
};

}  // namespace data_server
