// GetData: deterministic content, the parts asked for, the recording's edges and the shape of
// the synthetic signals the views rely on.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <google/protobuf/util/message_differencer.h>

#include "data_server/block_generator.h"
#include "data_server/passport.h"
#include "data_server/recording.h"
#include "data_server/track_layout.h"
#include "server_fixture.h"

namespace data_server_test {
namespace {

using google::protobuf::util::MessageDifferencer;

// Counts the single delay and amplitude samples over all channels and strobes. Ground and acoustic
// entries are not counted, so a block with only a bottom echo gives 0.
int64_t SampleCount(const pb::DataResponse& block)
{
  int64_t n = 0;
  for (const auto& u : block.ultrasound())
    for (const auto& s : u.strobes())
      n += s.samples_size();
  return n;
}

TEST_F(ServerTest, SameBlockComesBackIdenticalAcrossHandlesAndServers)
{
  const uint32_t a = Open("standard.xml");
  const uint32_t b = Open("standard.xml");
  // A second server has its own handles, so its requests go through other_stub and are built by
  // hand; the fixture's GetData serves only the first two handles here.
  data_server::TestServer other;
  auto other_stub = MakeStub(other.port());
  grpc::ClientContext ctx;
  pb::DataPath path;
  path.set_path_psp(other.passport("standard.xml"));
  pb::DataHandle other_handle;
  ASSERT_TRUE(other_stub->OpenData(&ctx, path, &other_handle).ok());

  for (const int32_t start : {0, 25'000, 777'000, 1'999'000}) {
    pb::DataResponse first, second, third;
    ASSERT_TRUE(GetData(a, start, start + 1000, first).ok());
    ASSERT_TRUE(GetData(b, start, start + 1000, second).ok());
    // A ClientContext serves one call only, so each pass of the loop makes a new one instead of
    // reusing ctx.
    grpc::ClientContext c3;
    pb::DataRequest req;
    req.mutable_handle()->set_id(other_handle.id());
    req.set_start_mm(start);
    req.set_end_mm(start + 1000);
    req.set_get_ultrasound(true);
    req.set_get_multimagnetic(true);
    req.set_get_hws(true);
    ASSERT_TRUE(other_stub->GetData(&c3, req, &third).ok());
    // Without this check three equally empty replies would pass the comparisons below.
    EXPECT_GT(SampleCount(first), 0) << start;
    EXPECT_TRUE(MessageDifferencer::Equals(first, second)) << start;
    EXPECT_TRUE(MessageDifferencer::Equals(first, third)) << start;
  }
}

// The reply the service sends (built on a protobuf arena) carries the bytes of the block built
// directly on the heap, for every mix of parts, a block past the recording's end and one across
// its start.
TEST_F(ServerTest, RepliesAreTheBlocksBuiltDirectly)
{
  struct Case
  {
    const char* passport;
    int32_t start;
    int32_t end;
    bool ultrasound;
    bool multimagnetic;
    bool hws;
  };
  // The flags are tried all on, one at a time and all off on the same metre, then all on at the
  // edges. The last range is 12'361'384 - 12'345'000 = 16'384 mm long, the largest length the last
  // test of this file asks for.
  const Case cases[] = {
      {"standard.xml", 25'000, 26'000, true, true, true},
      {"standard.xml", 25'000, 26'000, true, false, false},
      {"standard.xml", 25'000, 26'000, false, true, false},
      {"standard.xml", 25'000, 26'000, false, false, true},
      {"standard.xml", 25'000, 26'000, false, false, false},
      {"standard.xml", -500, 500, true, true, true},
      {"standard.xml", 1'999'500, 2'003'000, true, true, true},
      {"standard.xml", 5'000'000, 5'001'000, true, true, true},
      {"long_20km.xml", 12'345'000, 12'361'384, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.passport) + " " + std::to_string(c.start));
    const data_server::Recording recording(
        data_server::LoadPassport(data_server::SourceCatalogDir() / c.passport));
    pb::DataResponse direct;
    // The flags are positional in BlockRequest and in GetData below, in the same order:
    // ultrasound, multimagnetic, hws. Swapping two of them on one side would compare different
    // blocks.
    data_server::GenerateBlock(
        recording, data_server::BlockRequest{c.start, c.end, c.ultrasound, c.multimagnetic, c.hws},
        direct);
    pb::DataResponse reply;
    ASSERT_TRUE(
        GetData(Open(c.passport), c.start, c.end, reply, c.ultrasound, c.multimagnetic, c.hws)
            .ok());
    EXPECT_EQ(reply.SerializeAsString(), direct.SerializeAsString());
  }
}

TEST_F(ServerTest, DifferentRecordingsHaveDifferentContent)
{
  // Both requests use the same range, so start_mm is equal in the two replies and the difference
  // has to come from the content.
  pb::DataResponse standard, other;
  ASSERT_TRUE(GetData(Open("standard.xml"), 10'000, 11'000, standard).ok());
  ASSERT_TRUE(GetData(Open("long_20km.xml"), 10'000, 11'000, other).ok());
  EXPECT_FALSE(MessageDifferencer::Equals(standard, other));
}

TEST_F(ServerTest, BlockOfPlainRailHoldsOnlyAScatteringOfGrain)
{
  // Sixteen channels over a metre: grain and surface echoes on a few per cent of the
  // millimetres, a few samples each; the echoes of reflectors come on top where there are any.
  const uint32_t id = Open("standard.xml");
  for (const int32_t start : {3'000, 100'000, 1'500'000}) {
    pb::DataResponse block;
    ASSERT_TRUE(GetData(id, start, start + 1000, block).ok());
    // Sixteen channels over 1000 mm make 16'000 channel millimetres. Grain on 3 % of them is 480
    // strobes, and at three samples each 1'440 samples, well inside the two bounds.
    EXPECT_GE(SampleCount(block), 500) << start;
    EXPECT_LE(SampleCount(block), 6'000) << start;
  }
}

// The dense twin of a recording is the same run with grain on 40 % of the millimetres: about
// ten times the samples of a block, every sample inside the channel's limits, and everything but
// the echoes (bottom echo, contact, multimagnetic set, HWS) as in the sparse recording.
TEST_F(ServerTest, DenseTwinIsTheSameRunWithTenTimesTheGrain)
{
  const uint32_t sparse_id = Open("standard.xml");
  const uint32_t dense_id = Open(server.dense_passport("standard.xml"));
  grpc::ClientContext ctx;
  pb::DataHandle handle;
  handle.set_id(dense_id);
  pb::DataInfo info;
  ASSERT_TRUE(stub->GetDataInfo(&ctx, handle, &info).ok());
  // Keyed by (rail, channel number), the pair that an ultrasound entry of a block carries, so that
  // each sample can be held against its own channel's limits.
  std::map<std::pair<int, int>, pb::ChannelInfo> channels;
  for (const auto& c : info.channels())
    channels[{c.rail(), c.num()}] = c;
  for (const int32_t start : {3'000, 100'000, 1'500'000}) {
    SCOPED_TRACE(start);
    pb::DataResponse sparse, dense;
    ASSERT_TRUE(GetData(sparse_id, start, start + 1000, sparse).ok());
    ASSERT_TRUE(GetData(dense_id, start, start + 1000, dense).ok());
    EXPECT_GE(SampleCount(dense), 15'000);
    EXPECT_LE(SampleCount(dense), 30'000);
    // The ratio is looser than the tenfold grain because the echoes of reflectors add to both
    // counts. It asks more than the floor of 15'000 only when the sparse block has over 3'000
    // samples.
    EXPECT_GE(SampleCount(dense), 5 * SampleCount(sparse));
    for (const auto& u : dense.ultrasound()) {
      // This has to come before the lookup with [], which would insert an empty ChannelInfo for an
      // unknown channel and check the samples against limits of zero.
      ASSERT_TRUE((channels.count({u.rail(), u.ch_num()})));
      const pb::ChannelInfo& ch = channels[{u.rail(), u.ch_num()}];
      for (const auto& strobe : u.strobes())
        for (const auto& smp : strobe.samples()) {
          EXPECT_GE(smp.delay(), ch.delay_min());
          EXPECT_LE(smp.delay(), ch.delay_max());
          EXPECT_GT(smp.ampl(), 0);
          EXPECT_LE(smp.ampl(), ch.ampl_max());
        }
    }
    // Without the echoes the two blocks are the same.
    for (pb::DataResponse* block : {&sparse, &dense})
      for (auto& u : *block->mutable_ultrasound())
        u.clear_strobes();
    // The strobes of both blocks are gone by now, which is why the counts and limits are checked
    // first. The bytes still cover the order of the channels and the time mark.
    EXPECT_EQ(dense.SerializeAsString(), sparse.SerializeAsString());
  }
}

TEST_F(ServerTest, OnlyTheRequestedPartsAreFilled)
{
  const uint32_t id = Open("standard.xml");
  struct Case
  {
    bool ultrasound, multimagnetic, hws;
  };
  // Each part alone, then none and all. Comparing "has entries" with the flag checks both ways: a
  // part asked for must be there, and a part not asked for must be absent.
  for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                       Case{false, false, false}, Case{true, true, true}}) {
    pb::DataResponse block;
    ASSERT_TRUE(GetData(id, 4000, 5000, block, c.ultrasound, c.multimagnetic, c.hws).ok());
    EXPECT_EQ(block.start_mm(), 4000);
    EXPECT_EQ(block.ultrasound_size() > 0, c.ultrasound);
    EXPECT_EQ(block.multimagnetic_size() > 0, c.multimagnetic);
    EXPECT_EQ(block.hws_size() > 0, c.hws);
    // The time mark does not depend on the flags: even a request for no part at all gets one, as
    // long as the block touches the recording.
    EXPECT_TRUE(block.has_second_mark());
  }
}

TEST_F(ServerTest, BlocksOutsideTheRangeAreEmptyAndEdgeBlocksAreClipped)
{
  const uint32_t id = Open("negative_start.xml");  // range [-1500500, 498000)
  struct Case
  {
    int32_t start;
    bool empty;
  };
  // The end is exclusive, so a block starting at 498'000 is empty while the one at 497'000 is the
  // last with content. The block at -1'502'000 ends at -1'501'000, before the recording starts;
  // the one at -1'501'000 has its second half inside.
  for (const Case c : {Case{-1'502'000, true}, Case{498'000, true}, Case{600'000, true},
                       Case{-1'501'000, false}, Case{497'000, false}, Case{-3'000, false}}) {
    pb::DataResponse block;
    ASSERT_TRUE(GetData(id, c.start, c.start + 1000, block).ok());
    EXPECT_EQ(block.start_mm(), c.start);
    // Empty means without a time mark too, which tells a block outside the recording from one
    // inside it that was asked for no parts. start_mm is echoed in both cases.
    EXPECT_EQ(block.ultrasound_size() == 0 && block.multimagnetic_size() == 0 &&
                  block.hws_size() == 0 && !block.has_second_mark(),
              c.empty)
        << c.start;
    for (const auto& u : block.ultrasound()) {
      for (const auto& s : u.strobes()) {
        // Offsets count from the start of the request, not from the clipped edge: in the block at
        // -1'501'000 the first allowed offset is 500, which is -1'500'500.
        const int64_t x = int64_t(c.start) + s.offset();
        EXPECT_GE(x, -1'500'500);
        EXPECT_LT(x, 498'000);
        EXPECT_LT(s.offset(), 1000);
        EXPECT_GE(s.offset(), 0);
      }
    }
  }
}

TEST_F(ServerTest, ContentDependsOnTheCoordinateNotOnTheBlockCut)
{
  // A 3000 mm block holds exactly what three 1000 mm blocks hold, shifted by their offsets.
  const uint32_t id = Open("block3000.xml");
  pb::DataResponse big;
  ASSERT_TRUE(GetData(id, 30'000, 33'000, big, true, false, false).ok());
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> whole;  // (channel, x) -> samples
  for (const auto& u : big.ultrasound())
    for (const auto& s : u.strobes())
      for (const auto& smp : s.samples())
        whole[{u.rail() * 100 + u.ch_num(), 30'000 + s.offset()}].emplace_back(smp.delay(),
                                                                               smp.ampl());
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> parts;
  for (int32_t start = 30'000; start < 33'000; start += 1000) {
    pb::DataResponse block;
    ASSERT_TRUE(GetData(id, start, start + 1000, block, true, false, false).ok());
    for (const auto& u : block.ultrasound())
      for (const auto& s : u.strobes())
        for (const auto& smp : s.samples())
          parts[{u.rail() * 100 + u.ch_num(), start + s.offset()}].emplace_back(smp.delay(),
                                                                                smp.ampl());
  }
  EXPECT_FALSE(whole.empty());
  // The samples under one key are compared in order, so a strobe that holds the same samples in
  // another order fails as well.
  EXPECT_EQ(whole, parts);
}

TEST_F(ServerTest, EchoesAreRunsOfConsecutiveDelaysThatRiseAndFall)
{
  const uint32_t id = Open("standard.xml");
  // Four metres around a rail joint: its bolt holes and rail ends.
  std::vector<int64_t> joints;
  data_server::TrackLayout(1001).Joints(1, 10'000, 100'000, joints);
  ASSERT_FALSE(joints.empty());
  // Rounds the joint down to a metre and steps back two: a joint at 35'250 gives a block from
  // 33'000 to 37'000. The joint thus lies in the third metre, with at least 2 m before it and over
  // 1 m after it.
  const int32_t start = int32_t(joints.front() / 1000 * 1000 - 2000);
  pb::DataResponse block;
  ASSERT_TRUE(GetData(id, start, start + 4000, block, true, false, false).ok());
  int peaked_runs = 0;
  for (const auto& u : block.ultrasound()) {
    for (const auto& s : u.strobes()) {
      // Samples of one coordinate come in ascending delay; cut them into runs of consecutive
      // delays.
      for (int i = 1; i < s.samples_size(); ++i)
        ASSERT_LT(s.samples(i - 1).delay(), s.samples(i).delay());
      int begin = 0;
      // The index goes one past the last sample so that the final run is closed too; the size test
      // comes first and keeps that step from reading outside. Delays 40 41 42 50 give a run of
      // three, closed at i = 3, and a run of one, closed at i = 4.
      for (int i = 1; i <= s.samples_size(); ++i) {
        if (i < s.samples_size() && s.samples(i).delay() == s.samples(i - 1).delay() + 1)
          continue;
        const int len = i - begin;
        if (len >= 5) {
          int peak = begin;
          for (int k = begin; k < i; ++k)
            if (s.samples(k).ampl() > s.samples(peak).ampl())
              peak = k;
          // The peak must lie strictly inside the run with both ends weaker. Of equal samples the
          // first is the peak, so 10 20 30 20 10 counts, but 10 20 30 30 30 does not, as its last
          // sample is as strong as the peak.
          if (peak > begin && peak < i - 1 && s.samples(begin).ampl() < s.samples(peak).ampl() &&
              s.samples(i - 1).ampl() < s.samples(peak).ampl())
            ++peaked_runs;
        }
        begin = i;
      }
    }
  }
  EXPECT_GT(peaked_runs, 250);
}

TEST_F(ServerTest, DelaysAndAmplitudesStayWithinEachChannelsLimits)
{
  const uint32_t id = Open("standard.xml");
  grpc::ClientContext ctx;
  pb::DataHandle handle;
  handle.set_id(id);
  pb::DataInfo info;
  ASSERT_TRUE(stub->GetDataInfo(&ctx, handle, &info).ok());
  std::map<std::pair<int, int>, pb::ChannelInfo> channels;
  for (const auto& c : info.channels())
    channels[{c.rail(), c.num()}] = c;
  pb::DataResponse block;
  ASSERT_TRUE(GetData(id, 24'000, 27'000, block).ok());
  for (const auto& u : block.ultrasound()) {
    ASSERT_TRUE((channels.count({u.rail(), u.ch_num()})));
    const auto& ch = channels[{u.rail(), u.ch_num()}];
    // Ultrasound entries may only name channels described as AMPL_DELAY; the magnetic channels are
    // checked apart below.
    EXPECT_EQ(ch.type(), pb::AMPL_DELAY);
    for (const auto& s : u.strobes()) {
      for (const auto& smp : s.samples()) {
        EXPECT_GE(smp.delay(), ch.delay_min());
        EXPECT_LE(smp.delay(), ch.delay_max());
        EXPECT_GT(smp.ampl(), 0);
        EXPECT_LE(smp.ampl(), ch.ampl_max());
      }
    }
  }
  for (const auto& m : block.multimagnetic()) {
    // Every sensor is looked up under number 30 of its rail, whatever its own ch_num, which runs
    // from 30 to 37 in the sensor test below.
    ASSERT_TRUE((channels.count({m.rail(), 30})));
    // The extra parentheses are needed: square brackets and braces do not protect the comma in the
    // key, and the macro would see three arguments.
    EXPECT_EQ((channels[{m.rail(), 30}].type()), pb::MULTIMAGNETIC);
  }
}

TEST_F(ServerTest, BottomEchoIsLostAtBoltHoles)
{
  const uint32_t id = Open("standard.xml");
  // The joints of rail 1 lie every 25 m; find one through the track layout of the same seed.
  const data_server::TrackLayout layout(1001);
  std::vector<int64_t> joints;
  layout.Joints(1, 0, 100'000, joints);
  ASSERT_FALSE(joints.empty());
  std::vector<int64_t> holes;
  layout.BoltHoles(joints.front(), holes);
  // Starts the block one to two metres before the joint: a joint at 25'300 gives 24'000 to 27'000.
  // This leaves at least a metre on either side for the holes and the points 100 mm past them.
  const int32_t start = int32_t((joints.front() - 1000) / 1000 * 1000);
  pb::DataResponse block;
  ASSERT_TRUE(GetData(id, start, start + 3000, block, true, false, false).ok());
  // True when a ground entry of channel 1 on rail 1 contains x. Entries count from the block
  // start, and both their ends belong to them.
  const auto covered = [&](int64_t x) {
    for (const auto& u : block.ultrasound())
      if (u.rail() == 1 && u.ch_num() == 1)
        for (const auto& g : u.ground())
          if (x >= start + g.start() && x <= start + g.end())
            return true;
    return false;
  };
  for (const int64_t hole : holes) {
    EXPECT_FALSE(covered(hole)) << hole;
    // The echo must be back 100 mm after each hole. This shows that the line is broken only
    // locally, and that the check above does not pass merely because the channel has no ground
    // entries.
    EXPECT_TRUE(covered(hole + 100)) << hole;
  }
  EXPECT_FALSE(covered(joints.front()));
}

TEST_F(ServerTest, MultimagneticSetHasEightSensorsPerRailAtAFixedStep)
{
  const uint32_t id = Open("standard.xml");
  pb::DataResponse block;
  ASSERT_TRUE(GetData(id, 50'000, 51'000, block, false, true, false).ok());
  // A set hides repeated numbers, so this shows which sensors are present, not that each comes
  // once.
  std::map<int, std::set<int>> sensors;
  for (const auto& m : block.multimagnetic()) {
    sensors[m.rail()].insert(m.ch_num());
    EXPECT_EQ(m.step_mm(), 5);
    EXPECT_EQ(m.byte_per_sample(), 2);
    EXPECT_EQ(m.data_size(), 1000 / 5);
  }
  const std::set<int> expected{30, 31, 32, 33, 34, 35, 36, 37};
  // A rail without entries gives an empty set through [], which fails the comparison like any
  // wrong set.
  EXPECT_EQ(sensors[1], expected);
  EXPECT_EQ(sensors[2], expected);
}

// The total default shift (regular plus group) of a channel, as the description gives it.
int32_t DefaultShift(pb::QuorvexDataServer::Stub& stub, uint32_t id, int rail, int num)
{
  grpc::ClientContext ctx;
  pb::DataHandle handle;
  handle.set_id(id);
  pb::DataInfo info;
  EXPECT_TRUE(stub.GetDataInfo(&ctx, handle, &info).ok());
  for (const auto& c : info.channels())
    if (c.rail() == rail && c.num() == num)
      return c.shift() + c.shift_group();
  // Reports the failure but lets the caller go on with a shift of 0, since the fatal gtest macros
  // cannot be used in a function that returns a value.
  ADD_FAILURE() << "no channel " << rail << ":" << num;
  return 0;
}

TEST_F(ServerTest, MultimagneticLevelStepsAtRailJointsOnceShifted)
{
  const uint32_t id = Open("standard.xml");
  const data_server::TrackLayout layout(1001);
  for (const int rail : {1, 2}) {
    // The magnetic views draw a reading recorded at c at c + shift.
    const int32_t shift = DefaultShift(*stub, id, rail, 30);
    std::vector<int64_t> joints;
    layout.Joints(rail, 200'000, 400'000, joints);
    ASSERT_FALSE(joints.empty());
    int steps = 0;
    for (const int64_t joint : joints) {
      const int64_t at = joint - shift;  // where the step is recorded
      // Puts the step in the second metre of the block: at = 210'400 gives 209'000 to 212'000. The
      // windows below reach from at - 950 to at + 650, so they stay inside the block.
      const int32_t start = int32_t(at / 1000 * 1000) - 1000;
      pb::DataResponse block;
      ASSERT_TRUE(GetData(id, start, start + 3000, block, false, true, false).ok());
      for (const auto& m : block.multimagnetic()) {
        if (m.rail() != rail)
          continue;
        // Mean level over 200 mm on each side, clear of the bolt holes.
        auto mean = [&](int64_t from) {
          double sum = 0;
          int n = 0;
          for (int i = 0; i < m.data_size(); ++i) {
            const int64_t x = start + int64_t(i) * m.step_mm();
            if (x >= from && x < from + 200) {
              sum += m.data(i);
              ++n;
            }
          }
          // n is not zero because each window lies wholly in the block: 200 mm at a step of 5 mm
          // hold 40 readings.
          return sum / n;
        };
        const double jump = std::abs(mean(at + 450) - mean(at - 650));
        const double before = std::abs(mean(at - 650) - mean(at - 1000 + 50));
        // A step is a change across the joint that is clearly larger than the drift before it.
        // With a jump of 50 the two windows before the joint may differ by less than 25, which
        // keeps a steady slope from counting.
        if (jump > 20 && before < jump / 2)
          ++steps;
      }
    }
    // Each joint shows on most of the rail's eight sensors (two sections may happen to match).
    EXPECT_GE(steps, int(joints.size()) * 8 / 2) << rail;
  }
}

TEST_F(ServerTest, DefaultShiftsBringTheEchoesOfABoltHoleTogether)
{
  const uint32_t id = Open("standard.xml");
  const data_server::TrackLayout layout(1001);
  for (const int rail : {1, 2}) {
    std::vector<int64_t> joints;
    layout.Joints(rail, 100'000, 200'000, joints);
    ASSERT_FALSE(joints.empty());
    std::vector<int64_t> holes;
    layout.BoltHoles(joints.front(), holes);
    const int64_t hole = holes.back();  // the outermost hole after the gap: no other echo near
    // Puts the hole in the middle metre of three, so echoes recorded up to a metre to either side
    // of it are still in the block.
    const int32_t start = int32_t(hole / 1000 * 1000) - 1000;
    pb::DataResponse block;
    ASSERT_TRUE(GetData(id, start, start + 3000, block, true, false, false).ok());
    std::map<int, double> drawn;  // channel -> mean drawn coordinate of the strong echoes
    for (const auto& u : block.ultrasound()) {
      if (u.rail() != rail || (u.ch_num() != 2 && u.ch_num() != 3))
        continue;
      const int32_t shift = DefaultShift(*stub, id, rail, u.ch_num());
      double sum = 0;
      int n = 0;
      for (const auto& s : u.strobes()) {
        const int64_t x = start + s.offset();
        // Echoes are drawn at x - shift, the opposite sign to the magnetic readings above. With a
        // shift of 40, an echo recorded at hole + 40 lands exactly on the hole.
        if (std::abs(x - shift - hole) > 120)
          continue;
        for (const auto& smp : s.samples())
          if (smp.ampl() >= 120 && smp.delay() >= 45 && smp.delay() <= 65) {
            // Each strong sample adds its coordinate once, so the mean leans towards the strobes
            // with the most strong samples.
            sum += double(x - shift);
            ++n;
          }
      }
      // Also guards the division below: with no strong sample near the hole the mean would be 0 /
      // 0.
      ASSERT_GT(n, 10) << rail << ":" << u.ch_num();
      drawn[u.ch_num()] = sum / n;
    }
    // Must precede the lookups below, because [] on a missing channel would insert 0 and report a
    // misleading distance.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[2], double(hole), 10.0) << rail;
    EXPECT_NEAR(drawn[3], double(hole), 10.0) << rail;
  }
}

TEST_F(ServerTest, HwsNamesEveryUltrasoundChannelInEveryBlock)
{
  const uint32_t id = Open("standard.xml");
  for (const int32_t start : {0, 999'000}) {
    pb::DataResponse block;
    ASSERT_TRUE(GetData(id, start, start + 1000, block, false, false, true).ok());
    std::map<std::pair<int, int>, std::map<std::string, int>> hws;
    // An entry repeated under the same name overwrites the earlier one, so the five counted below
    // are distinct names.
    for (const auto& h : block.hws())
      hws[{h.rail(), h.num()}][h.name()] = h.value();
    EXPECT_EQ(hws.size(), 16u);
    for (const auto& [key, values] : hws) {
      ASSERT_EQ(values.size(), 5u);
      EXPECT_GE(values.at("sensitivity"), 0);
      EXPECT_LE(values.at("sensitivity"), 64);
      EXPECT_GE(values.at("vrch-ampl"), 0);
      EXPECT_LE(values.at("vrch-ampl"), 64);
      EXPECT_GE(values.at("vrch-delay"), 0);
      EXPECT_LE(values.at("vrch-delay"), 10);
      EXPECT_GE(values.at("vrch-length"), 2);
      EXPECT_LE(values.at("vrch-length"), 26);
      // Only the presence of this value is checked; the four above have bounds. A missing name
      // among those makes at() throw, which fails the test.
      EXPECT_TRUE(values.count("ampl-threshold"));
    }
  }
}

TEST_F(ServerTest, TimeMarksAdvanceAlongTheRun)
{
  const uint32_t id = Open("standard.xml");
  pb::DataResponse a, b;
  ASSERT_TRUE(GetData(id, 0, 1000, a, false, false, false).ok());
  ASSERT_TRUE(GetData(id, 110'000, 111'000, b, false, false, false).ok());
  ASSERT_TRUE(a.has_second_mark());
  EXPECT_EQ(a.second_mark().sec(), 1715675400);  // 2024-05-14T08:30:00Z
  // The mark is split into seconds and microseconds, joined here in 64 bits: 1'715'675'400 s is
  // about 1.7e15 microseconds, far beyond 32 bits.
  const int64_t ta = int64_t(a.second_mark().sec()) * 1'000'000 + a.second_mark().mks();
  const int64_t tb = int64_t(b.second_mark().sec()) * 1'000'000 + b.second_mark().mks();
  EXPECT_GT(tb, ta);
  // The microseconds must stay below a full second, with the overflow carried into sec; otherwise
  // one moment could be written in two ways.
  EXPECT_GE(b.second_mark().mks(), 0);
  EXPECT_LT(b.second_mark().mks(), 1'000'000);
}

TEST_F(ServerTest, LargestAllowedRangeFitsInOneReply)
{
  const uint32_t id = Open("block3000.xml");
  pb::DataResponse block;
  ASSERT_TRUE(GetData(id, 0, 16'384, block).ok());
  // 4 MiB is the default limit of a gRPC client for a received message, so a larger reply would
  // fail in a client that keeps the default.
  EXPECT_LT(block.ByteSizeLong(), 4u * 1024 * 1024);
  // The client asks for 4096 mm when it gives no end.
  ASSERT_TRUE(GetData(id, 1000, 5096, block).ok());
  // The same message object is used for both requests; a start of 1000 instead of 0 shows that it
  // now holds the second reply.
  EXPECT_EQ(block.start_mm(), 1000);
}

}  // namespace
}  // namespace data_server_test
