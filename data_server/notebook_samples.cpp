#include "data_server/notebook_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace data_server {
namespace {

// What a sample marks: the kind of defect, its depth range and echo strength.
struct Text
{
  const char* type;
  const char* code;
  const char* description;
  const char* action;
  const char* placement;
  const char* exam;
  int32_t speed_limit;
  const char* channel;
  ReflectorKind kind;
  int32_t depth;   // mm; a few mm are added per recording
  int32_t ampl;    // peak amplitude
  int32_t trend;   // the only trend that sees the defect, 0 for both
  int32_t length;  // extent along the track (web splits), mm
};

constexpr Text kTexts[] = {
    {"Дефект", "21.1", "Поперечная трещина в головке", "Замена рельса", "Головка", "ДР", 25, "70+",
     ReflectorKind::HeadDefect, 22, 200, 0, 0},
    {"Дефект", "53.1", "Трещина от болтового отверстия", "Замена рельса", "Шейка", "ДР", 40, "42+",
     ReflectorKind::BoltHoleCrack, 45, 170, 1, 0},
    {"Остродефектный", "21.2", "Поперечная трещина, развитая", "Закрыть движение", "Головка", "ОДР",
     -1, "70-", ReflectorKind::HeadDefect, 14, 240, 0, 0},
    {"Дефект", "26.3", "Дефект сварного стыка", "Наблюдение", "Сварной стык", "ДР", 0, "42-",
     ReflectorKind::WeldDefect, 60, 170, 0, 0},
    {"Замечание", "", "Пропадание донного сигнала", "Перепроверка", "Шейка", "", 0, "0",
     ReflectorKind::WebDefect, 100, 150, 0, 45},
    {"Дефект", "30Г.1", "Продольная трещина в шейке", "Замена рельса", "Шейка", "ДР", 60, "0",
     ReflectorKind::WebDefect, 88, 190, 0, 110},
    {"Дефект", "11.1", "Выкрашивание металла", "Наблюдение", "Головка", "ДР", 0, "58+",
     ReflectorKind::HeadDefect, 5, 160, 0, 0},
    {"Замечание", "", "Отражение в головке, проверить повторно", "Перепроверка", "Головка", "", 0,
     "58-", ReflectorKind::HeadDefect, 28, 130, 0, 0},
    {"Дефект", "69.1", "Излом подошвы", "Замена рельса", "Подошва", "ОДР", -1, "42+",
     ReflectorKind::FootDefect, 160, 190, 0, 0},
    {"Дефект", "17.1", "Внутренняя трещина в головке", "Наблюдение", "Головка", "ДР", 40, "70/14",
     ReflectorKind::HeadDefect, 25, 200, 0, 0},
};

// Where the data view draws the echo of `r` in the channel `name` of `rail` with the default
// shifts: an angled probe sees it from depth·tan(alpha) away (alpha projected onto the rail's
// plane), and its shift moves it back by its own distance.
int64_t DrawnAt(const Reflector& r, int rail, const char* name,
                const std::vector<SchemeChannel>& channels)
{
  for (const SchemeChannel& c : channels) {
    if (c.rail != rail || c.name != name)
      continue;
    if (c.alpha == 0)
      return r.x + r.length / 2;
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    const double along =
        r.depth * std::tan(c.alpha * kDeg) * std::cos(c.gamma * kDeg);  // tan of the projection
    return r.x - c.trend * std::llround(along) - c.shift;
  }
  return r.x + r.length / 2;
}

}  // namespace

std::vector<NotebookSample> NotebookSamples(const Passport& p,
                                            const std::vector<SchemeChannel>& channels)
{
  const TrackLayout plain(p.seed);
  const int64_t start = p.start_mm;
  const int64_t length = int64_t(p.end_mm) - p.start_mm;
  const int32_t left = std::clamp(p.left_rail_num, 1, std::max(1, p.rails));
  const int32_t right = p.rails >= 2 ? (left == 1 ? 2 : 1) : left;
  std::vector<NotebookSample> out;
  int index = 0;
  for (const Text& t : kTexts) {
    const uint64_t h = Hash(p.seed, 600, index);
    NotebookSample s{t.type, t.code,        t.description, t.action, t.placement,
                     t.exam, t.speed_limit, t.channel,     0,        0,
                     {}};
    // Every third sample on the right rail (where there is one), the others on the left; the
    // thread names the rail the defect lies on, as the viewer does for a record it adds.
    const int rail = index % 3 == 1 ? right : left;
    s.thread = rail == left ? -1 : 1;
    // Spread over the range; off the joints for all but the bolt-hole crack.
    int64_t x = start + length * (2 * index + 1) / 20 + int64_t(h % 2000) - 1000;
    if (t.kind != ReflectorKind::BoltHoleCrack &&
        plain.JointDistance(rail, x) < TrackLayout::kJointClearance + 500)
      x += x + 5000 < start + length ? 5000 : -5000;
    Reflector r{x, t.depth + int32_t(Mix(h) % 5), t.ampl, t.kind, t.trend, t.length};
    s.planted.rail = rail;
    if (t.kind == ReflectorKind::BoltHoleCrack) {
      // On the first hole after the nearest gap, growing towards the probes that see it.
      std::vector<int64_t> joints;
      plain.Joints(rail, x - TrackLayout::kJointSpacing, x + TrackLayout::kJointSpacing, joints);
      int64_t joint = joints.front();
      for (const int64_t j : joints)
        if (std::abs(j - x) < std::abs(joint - x))
          joint = j;
      r.x = joint + 65 + 25 * t.trend;
    } else if (t.kind == ReflectorKind::WeldDefect) {
      s.planted.has_weld = true;
      s.planted.weld = x;
      r.x = x + int64_t(Mix(h + 1) % 11) - 5;
    }
    s.planted.defect = r;
    s.mark_coord =
        std::clamp<int64_t>(DrawnAt(r, rail, t.channel, channels), p.start_mm, p.end_mm - 1);
    out.push_back(s);
    ++index;
  }
  return out;
}

std::vector<TrackLayout::Planted> PlantedDefects(const Passport& passport,
                                                 const std::vector<SchemeChannel>& channels)
{
  std::vector<TrackLayout::Planted> out;
  for (const NotebookSample& s : NotebookSamples(passport, channels))
    out.push_back(s.planted);
  return out;
}

}  // namespace data_server
