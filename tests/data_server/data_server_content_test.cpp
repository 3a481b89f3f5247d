// What the sample recordings show, over the first kilometre of the standard recording as the
// bundled server delivers it: the bottom echo of the straight probes, sparse noise, echoes at the
// depths the default depth script reads, and notebook records on their defects.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "data_server/passport.h"
#include "data_server/recording.h"
#include "data_server/track_layout.h"
#include "scripts/get_depth_script.h"
#include "server_fixture.h"
#include "support/channel_builder.h"

namespace data_server_test {
namespace {

using data_server::Reflector;
using data_server::ReflectorKind;

constexpr int64_t kFirst = 0;
constexpr int64_t kLast = 1'000'000;  // exclusive: the first kilometre
constexpr int32_t kZeroDb = 22;       // amplitude of the 0 dB level of the amplitude filter
constexpr int32_t kEcho = 60;         // an echo of a reflector is at least this strong

struct Sample
{
  int64_t x;
  int32_t delay;
  int32_t ampl;
};

struct Channel
{
  pb::ChannelInfo info;
  std::vector<Sample> samples;  // ascending x
  std::vector<std::pair<int64_t, int64_t>> ground;
  std::set<int32_t> ground_delays;
  std::vector<std::pair<int64_t, int64_t>> acoustic;
  std::vector<std::optional<int>> depth;  // the default script's depth of each delay
};

// The default depth script as the program loads it.
const scripts::GetDepth& DepthScript()
{
  static const std::unique_ptr<scripts::GetDepth> script = [] {
    auto s = std::make_unique<scripts::GetDepth>();
    const char* root = std::getenv("QUORVEX_SOURCE_DIR");
    s->Load(std::filesystem::path(root ? root : ".") / "resources/scripts/GetDepth.lua");
    return s;
  }();
  return *script;
}

std::optional<int> ScriptDepth(const pb::ChannelInfo& c, int delay)
{
  return DepthScript().Call(
      test_support::ChannelBuilder(c.rail(), c.num()).alpha(c.alpha()).gamma(c.gamma()), delay);
}

// Samples, ground entries and acoustic segments of every ultrasound channel over a range.
std::map<std::pair<int, int>, Channel> Fetch(pb::QuorvexDataServer::Stub& stub, uint32_t id,
                                             int64_t from, int64_t to)
{
  std::map<std::pair<int, int>, Channel> out;
  grpc::ClientContext ctx;
  pb::DataHandle handle;
  handle.set_id(id);
  pb::DataInfo info;
  EXPECT_TRUE(stub.GetDataInfo(&ctx, handle, &info).ok());
  for (const auto& c : info.channels()) {
    if (c.type() != pb::AMPL_DELAY)
      continue;
    Channel& ch = out[{c.rail(), c.num()}];
    ch.info = c;
    for (int delay = 0; delay <= c.delay_max(); ++delay)
      ch.depth.push_back(ScriptDepth(c, delay));
  }
  constexpr int64_t kStep = 16'000;
  for (int64_t start = from; start < to; start += kStep) {
    grpc::ClientContext c2;
    pb::DataRequest req;
    req.mutable_handle()->set_id(id);
    req.set_start_mm(int32_t(start));
    req.set_end_mm(int32_t(std::min(start + kStep, to)));
    req.set_get_ultrasound(true);
    pb::DataResponse block;
    const grpc::Status status = stub.GetData(&c2, req, &block);
    EXPECT_TRUE(status.ok()) << status.error_message();
    for (const auto& u : block.ultrasound()) {
      Channel& ch = out[{u.rail(), u.ch_num()}];
      for (const auto& s : u.strobes())
        for (const auto& smp : s.samples())
          ch.samples.push_back({start + s.offset(), smp.delay(), smp.ampl()});
      for (const auto& g : u.ground()) {
        ch.ground.emplace_back(start + g.start(), start + g.end());
        ch.ground_delays.insert(g.delay());
      }
      for (const auto& a : u.acoustic())
        ch.acoustic.emplace_back(start + a.start(), start + a.end());
    }
  }
  return out;
}

// Where a channel's beam can meet a reflector at `depth` recorded at rx: the probe positions
// from which the reflector lies within a wide cone around the channel's angle.
std::pair<int64_t, int64_t> Window(const pb::ChannelInfo& c, const Reflector& r, int64_t rx)
{
  if (c.alpha() == 0)
    return {rx - 12, rx + r.length + 12};
  constexpr double kDeg = 3.14159265358979323846 / 180.0;
  const double alpha = std::abs(c.alpha());
  const int64_t near = int64_t(r.depth * std::tan(std::max(alpha - 20.0, 5.0) * kDeg));
  const int64_t far = int64_t(r.depth * std::tan(std::min(alpha + 12.0, 78.0) * kDeg)) + 1;
  return c.trend() > 0 ? std::pair{rx - far, rx - near} : std::pair{rx + near, rx + far};
}

// The strongest sample in [a, b] whose script depth lies within `band` mm of `depth`
// (any depth when band is negative).
std::optional<Sample> Strongest(const Channel& ch, int64_t a, int64_t b, int depth, int band)
{
  std::optional<Sample> best;
  auto it = std::lower_bound(ch.samples.begin(), ch.samples.end(), a,
                             [](const Sample& s, int64_t x) { return s.x < x; });
  for (; it != ch.samples.end() && it->x <= b; ++it) {
    if (band >= 0) {
      const auto d = it->delay < int(ch.depth.size()) ? ch.depth[size_t(it->delay)] : std::nullopt;
      if (!d || std::abs(*d - depth) > band)
        continue;
    }
    if (!best || it->ampl > best->ampl)
      best = *it;
  }
  return best;
}

// The first kilometre of the standard recording, fetched once for all tests.
class Content : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    s_server = new data_server::TestServer;
    auto stub = MakeStub(s_server->port());
    grpc::ClientContext ctx;
    pb::DataPath path;
    path.set_path_psp(s_server->passport("standard.xml"));
    pb::DataHandle handle;
    ASSERT_TRUE(stub->OpenData(&ctx, path, &handle).ok());
    s_recording =
        new data_server::Recording(data_server::LoadPassport(s_server->passport("standard.xml")));
    s_channels =
        new std::map<std::pair<int, int>, Channel>(Fetch(*stub, handle.id(), kFirst, kLast));
  }
  static void TearDownTestSuite()
  {
    delete s_channels;
    delete s_recording;
    delete s_server;
  }

  // Reflectors of a rail with their recorded coordinate inside the kilometre.
  static std::vector<Reflector> Reflectors(int rail)
  {
    const int64_t lag = data_server::CarriageLag(rail);
    std::vector<Reflector> out;
    s_recording->layout().Reflectors(rail, kFirst - lag, kLast - lag, out);
    return out;
  }
  static int64_t Recorded(int rail, int64_t x) { return x + data_server::CarriageLag(rail); }

  static inline data_server::TestServer* s_server = nullptr;
  static inline data_server::Recording* s_recording = nullptr;
  static inline std::map<std::pair<int, int>, Channel>* s_channels = nullptr;
};

TEST_F(Content, StraightChannelsShowTheBottomEchoBrokenOverHolesGapsAndWebSplits)
{
  int straight = 0;
  for (const auto& [key, ch] : *s_channels) {
    if (ch.info.alpha() != 0)
      continue;
    ++straight;
    const int rail = key.first;
    // The renderer draws no channel whose trend is 0.
    EXPECT_NE(ch.info.trend(), 0) << rail;
    std::vector<bool> covered(size_t(kLast - kFirst), false);
    for (const auto& [a, b] : ch.ground)
      for (int64_t x = std::max(a, kFirst); x <= std::min(b, kLast - 1); ++x)
        covered[size_t(x - kFirst)] = true;
    // Where the bottom echo may be missing: acoustic contact lost, holes, gaps, web splits.
    std::vector<bool> excused(covered.size(), false);
    const auto excuse = [&](int64_t a, int64_t b) {
      for (int64_t x = std::max(a, kFirst); x <= std::min(b, kLast - 1); ++x)
        excused[size_t(x - kFirst)] = true;
    };
    for (const auto& [a, b] : ch.acoustic)
      excuse(a, b);
    int holes = 0, gaps = 0;
    for (const Reflector& r : Reflectors(rail)) {
      const int64_t rx = Recorded(rail, r.x);
      if (r.kind == ReflectorKind::BoltHole) {
        ++holes;
        excuse(rx - 25, rx + 25);
        for (int64_t x = rx - 10; x <= rx + 10; ++x)
          EXPECT_FALSE(covered[size_t(x - kFirst)]) << "hole at " << rx << " rail " << rail;
      } else if (r.kind == ReflectorKind::RailEndHead) {
        ++gaps;
        excuse(rx - 15, rx + 15);
        for (int64_t x = rx - 3; x <= rx + 3; ++x)
          EXPECT_FALSE(covered[size_t(x - kFirst)]) << "gap at " << rx << " rail " << rail;
      } else if (r.kind == ReflectorKind::WebDefect) {
        excuse(rx - 10, rx + r.length + 10);
      }
    }
    EXPECT_GE(holes, 150) << rail;
    EXPECT_GE(gaps, 39) << rail;
    int64_t missing = 0;
    for (size_t i = 0; i < covered.size(); ++i)
      missing += !covered[i] && !excused[i];
    EXPECT_EQ(missing, 0) << "rail " << rail;
    // The line lies at the rail's height as the depth script reads it.
    ASSERT_FALSE(ch.ground_delays.empty());
    for (const int32_t delay : ch.ground_delays) {
      const std::optional<int> depth = ScriptDepth(ch.info, delay);
      ASSERT_TRUE(depth.has_value());
      EXPECT_NEAR(*depth, data_server::TrackLayout::kRailHeight, 4) << delay;
    }
  }
  EXPECT_EQ(straight, 2);
}

TEST_F(Content, NoiseAwayFromReflectorsIsSparseAndMostlyBelowZeroDb)
{
  // Bounds: echoes of any strength on at most 6 % of the millimetres of a channel away from
  // reflectors, echoes at or above 0 dB on at most 2 %.
  constexpr double kAnyBound = 0.06;
  constexpr double kZeroDbBound = 0.02;
  for (const auto& [key, ch] : *s_channels) {
    const int rail = key.first;
    std::vector<bool> near(size_t(kLast - kFirst), false);
    for (const Reflector& r : Reflectors(rail)) {
      const int64_t rx = Recorded(rail, r.x);
      const int64_t reach = r.kind == ReflectorKind::RailEndHead ? 1000 : 500;
      for (int64_t x = std::max(rx - reach, kFirst); x < std::min(rx + r.length + reach, kLast);
           ++x)
        near[size_t(x - kFirst)] = true;
    }
    int64_t away = 0;
    for (const bool n : near)
      away += !n;
    ASSERT_GT(away, 500'000) << key.first << ":" << key.second;
    std::set<int64_t> any, loud;
    for (const Sample& s : ch.samples) {
      if (near[size_t(s.x - kFirst)])
        continue;
      any.insert(s.x);
      if (s.ampl >= kZeroDb)
        loud.insert(s.x);
    }
    const double any_share = double(any.size()) / double(away);
    const double loud_share = double(loud.size()) / double(away);
    EXPECT_LE(any_share, kAnyBound) << ch.info.name() << " rail " << rail;
    EXPECT_LE(loud_share, kZeroDbBound) << ch.info.name() << " rail " << rail;
    std::printf("%d:%s noise on %.2f %% of the mm, at or above 0 dB on %.2f %%\n", rail,
                ch.info.name().c_str(), 100 * any_share, 100 * loud_share);
    // Still a grain to see at low levels.
    EXPECT_GT(any_share, 0.005) << ch.info.name() << " rail " << rail;
  }
}

TEST_F(Content, EchoesOfHolesAndDefectsReadAsTheirDepthThroughTheDefaultDepthScript)
{
  ASSERT_FALSE(DepthScript().empty());
  // Which channels must show each kind (by name; a trend of the reflector narrows it).
  const std::map<ReflectorKind, std::set<std::string>> shown_by = {
      {ReflectorKind::BoltHole, {"0", "42+", "42-"}},
      {ReflectorKind::HeadDefect, {"58+", "58-", "70+", "70-", "70/14"}},
      {ReflectorKind::BoltHoleCrack, {"42+", "42-"}},
      {ReflectorKind::WeldDefect, {"42+", "42-"}},
      {ReflectorKind::WebDefect, {"0"}},
      {ReflectorKind::FootDefect, {"42+", "42-"}},
  };
  std::map<ReflectorKind, int> checked;
  int blind = 0;
  for (const int rail : {1, 2}) {
    std::vector<int64_t> gaps;
    for (const Reflector& r : Reflectors(rail))
      if (r.kind == ReflectorKind::RailEndHead)
        gaps.push_back(Recorded(rail, r.x));
    for (const Reflector& r : Reflectors(rail)) {
      if (r.kind != ReflectorKind::BoltHole && !data_server::IsDefect(r.kind))
        continue;
      const int64_t rx = Recorded(rail, r.x);
      for (const auto& [key, ch] : *s_channels) {
        if (key.first != rail)
          continue;
        const std::string& name = ch.info.name();
        const auto [a, b] = Window(ch.info, r, rx);
        const bool expected =
            shown_by.at(r.kind).count(name) > 0 && (r.trend == 0 || r.trend == ch.info.trend());
        const std::optional<Sample> echo = Strongest(ch, a, b, r.depth, 15);
        const bool shows = echo && echo->ampl >= kEcho;
        EXPECT_EQ(shows, expected) << name << " rail " << rail << " reflector at " << rx
                                   << " depth " << r.depth << " kind " << int(r.kind);
        if (shows) {
          const std::optional<int> depth = ch.depth[size_t(echo->delay)];
          ASSERT_TRUE(depth.has_value());
          EXPECT_NEAR(*depth, r.depth, 2) << name << " rail " << rail << " reflector at " << rx
                                          << " echo at " << echo->x << " delay " << echo->delay;
          ++checked[r.kind];
        }
        if (r.kind == ReflectorKind::BoltHole && std::abs(ch.info.alpha()) >= 50) {
          // The head probes see no bolt hole: only weak noise where its echo would be, apart
          // from the echo of the rail end's upper corner (12 mm deep, seen from at most 60 mm).
          int strongest = 0;
          for (const Sample& s : ch.samples)
            if (s.x >= a && s.x <= b && std::none_of(gaps.begin(), gaps.end(), [&](int64_t gap) {
                  return std::abs(s.x - gap) <= 60;
                }))
              strongest = std::max(strongest, s.ampl);
          EXPECT_LT(strongest, kEcho) << name << " rail " << rail << " hole at " << rx;
          ++blind;
        }
      }
    }
  }
  EXPECT_GE(checked[ReflectorKind::BoltHole], 600);
  EXPECT_GE(blind, 1000);
  for (const auto& [kind, n] : checked)
    std::printf("reflectors of kind %d: %d echoes checked\n", int(kind), n);
  EXPECT_GE(checked[ReflectorKind::HeadDefect], 5);
  EXPECT_GE(checked[ReflectorKind::WebDefect], 1);
  EXPECT_GE(checked[ReflectorKind::BoltHoleCrack] + checked[ReflectorKind::WeldDefect] +
                checked[ReflectorKind::FootDefect],
            2);
}

TEST(NotebookSamples, EveryRecordOfEverySampleRecordingSitsOnTheEchoesOfItsDefect)
{
  data_server::TestServer server;
  auto stub = MakeStub(server.port());
  int passports = 0;
  for (const auto& entry : std::filesystem::directory_iterator(server.catalog_dir())) {
    if (entry.path().extension() != ".xml")
      continue;
    ++passports;
    const std::string file = entry.path().filename().string();
    const data_server::Recording rec(data_server::LoadPassport(entry.path()));
    grpc::ClientContext ctx;
    pb::DataPath path;
    path.set_path_psp(entry.path().string());
    pb::DataHandle handle;
    ASSERT_TRUE(stub->OpenData(&ctx, path, &handle).ok()) << file;
    grpc::ClientContext ctx2;
    pb::NotebookRequest req;
    req.mutable_handle()->set_id(handle.id());
    pb::NotebookResponse notebook;
    ASSERT_TRUE(stub->GetNotebook(&ctx2, req, &notebook).ok()) << file;
    ASSERT_GE(notebook.records_size(), 5) << file;
    // Every record names a rail (reports print a thread of 0 as the right one), and a one-rail
    // run has its left rail only.
    const int rails = std::max(1, rec.passport().rails);
    const int left = std::clamp(rec.passport().left_rail_num, 1, rails);
    const int right = rails >= 2 ? (left == 1 ? 2 : 1) : left;
    std::set<int> threads;
    for (const auto& record : notebook.records()) {
      EXPECT_TRUE(record.thread() == -1 || (record.thread() == 1 && rails >= 2))
          << file << " record " << record.id() << " thread " << record.thread();
      threads.insert(record.thread());
    }
    EXPECT_EQ(threads, rails >= 2 ? std::set<int>({-1, 1}) : std::set<int>({-1})) << file;
    // A recording shorter than a few rail lengths has no room for a defect beside each record.
    if (rec.passport().end_mm - int64_t(rec.passport().start_mm) < 200'000)
      continue;
    for (const auto& record : notebook.records()) {
      // The defect lies on the rail the thread names.
      const int rail = record.thread() == -1 ? left : right;
      const int64_t mark = record.mark_coord();
      const auto channels =
          Fetch(*stub, handle.id(), std::max<int64_t>(mark - 1000, rec.passport().start_mm),
                std::min<int64_t>(mark + 1000, rec.passport().end_mm));
      // A defect of the layout near the mark (an angled probe draws a deep one a little aside).
      std::vector<Reflector> defects;
      rec.layout().Defects(rail, mark - 200, mark + 200, defects);
      const bool defect_near = std::any_of(defects.begin(), defects.end(), [&](const Reflector& r) {
        return r.x - 200 <= mark && mark <= r.x + r.length + 200;
      });
      EXPECT_TRUE(defect_near) << file << " record " << record.id() << " at " << mark;
      // Strong echoes of a named channel drawn (at the recorded coordinate less the default
      // shifts) within a few centimetres of the mark.
      bool echoes = false;
      for (const auto& name : record.channel())
        for (const auto& [key, ch] : channels)
          if (key.first == rail && ch.info.name() == name)
            for (const Sample& s : ch.samples) {
              const int64_t drawn = s.x - ch.info.shift() - ch.info.shift_group();
              echoes |= s.ampl >= 100 && std::abs(drawn - mark) <= 50;
            }
      EXPECT_TRUE(echoes) << file << " record " << record.id() << " (" << record.description()
                          << ") at " << mark << " rail " << rail;
    }
  }
  EXPECT_GE(passports, 6);
}

}  // namespace
}  // namespace data_server_test
