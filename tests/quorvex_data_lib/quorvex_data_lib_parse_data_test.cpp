// Reply conversion: 16-bit limits, absolute coordinates, the channel-drop rule, channel types,
// notebook records and the description.

#include "quorvex_data_lib/parse_data.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace {

namespace qds = quorvex_data_server;
using namespace quorvex_data_lib;

// Expects `fn` to throw std::out_of_range with exactly `text`.
template <class Fn>
void expect_out_of_range(Fn&& fn, const std::string& text)
{
  // Only std::out_of_range is caught, so an exception of another type leaves this helper and fails
  // the calling test through GoogleTest. The checks here are non-fatal: the caller goes on after a
  // mismatch and can still look at what the conversion left behind.
  try {
    fn();
    ADD_FAILURE() << "no exception, expected: " << text;
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

// The parameters are int32_t, wider than the 16-bit range under test, so that a value such as
// 32768 reaches the message unchanged and the conversion is what meets it. The channel's rail and
// number stay at the protobuf default of 0.
qds::DataResponse one_sample(int32_t offset, int32_t delay, int32_t ampl)
{
  qds::DataResponse msg;
  auto* ch = msg.add_ultrasound();
  auto* strobe = ch->add_strobes();
  strobe->set_offset(offset);
  auto* s = strobe->add_samples();
  s->set_delay(delay);
  s->set_ampl(ampl);
  return msg;
}

// Delay comes before amplitude here, as in one_sample, so that a LimitCase row reads the same for
// both builders. The two have the same type, and a swapped pair of arguments would compile without
// a word.
qds::DataResponse one_ground(int32_t start, int32_t end, int32_t delay, int32_t ampl)
{
  qds::DataResponse msg;
  auto* g = msg.add_ultrasound()->add_ground();
  g->set_start(start);
  g->set_end(end);
  g->set_delay(delay);
  g->set_ampl(ampl);
  return msg;
}

// One row for either kind of entry: `ground` picks the builder and the set of names expected in
// the error, src_gr or src_sig.
struct LimitCase
{
  bool ground;
  int32_t delay;
  int32_t ampl;
  const char* error;  // nullptr: accepted
};

class SixteenBitLimits : public ::testing::TestWithParam<LimitCase>
{};

TEST_P(SixteenBitLimits, AcceptsInt16RangeAndNamesTheFirstBadValue)
{
  const LimitCase& c = GetParam();
  // The offset, the ground ends and the block start are all tiny, so no coordinate can leave int32
  // and a failure can only come from the 16-bit check of delay or amplitude.
  const qds::DataResponse msg =
      c.ground ? one_ground(0, 1, c.delay, c.ampl) : one_sample(0, c.delay, c.ampl);
  Ultrasound us;
  if (c.error) {
    // A refused row ends here. What the record holds after a failure is checked separately, in
    // ReplacesOldChannelsAndKeepsPartialChannelOnError.
    expect_out_of_range([&] { fetch_ultrasound(msg, us, 0); }, c.error);
    return;
  }
  fetch_ultrasound(msg, us, 0);
  ASSERT_EQ(us.channels.size(), 1u);
  if (c.ground) {
    ASSERT_EQ(us.channels[0].ground.size(), 1u);
    EXPECT_EQ(us.channels[0].ground[0].delay, c.delay);
    EXPECT_EQ(us.channels[0].ground[0].ampl, c.ampl);
  } else {
    ASSERT_EQ(us.channels[0].samples.size(), 1u);
    EXPECT_EQ(us.channels[0].samples[0].delay, c.delay);
    EXPECT_EQ(us.channels[0].samples[0].ampl, c.ampl);
  }
}

// The limits are inclusive: -32768 and 32767 pass, while 32768 and -32769 are the first values
// refused on either side. The rows with both values bad fix the order of the checks: for delay
// 99999 and amplitude 88888 the error names 88888, so swapping the two checks in the conversion
// would change the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SixteenBitLimits,
    ::testing::Values(LimitCase{false, 32767, -32768, nullptr},
                      LimitCase{false, -32768, 32767, nullptr},
                      LimitCase{false, 0, 32768, "Value exceeds limit: 32768 on src_sig.ampl"},
                      LimitCase{false, 0, -32769, "Value exceeds limit: -32769 on src_sig.ampl"},
                      LimitCase{false, 32768, 0, "Value exceeds limit: 32768 on src_sig.delay"},
                      LimitCase{false, -40000, 0, "Value exceeds limit: -40000 on src_sig.delay"},
                      // amplitude is checked first
                      LimitCase{false, 99999, 88888, "Value exceeds limit: 88888 on src_sig.ampl"},
                      LimitCase{true, 32767, -32768, nullptr},
                      LimitCase{true, 0, 32768, "Value exceeds limit: 32768 on src_gr.ampl"},
                      LimitCase{true, -32769, 0, "Value exceeds limit: -32769 on src_gr.delay"},
                      LimitCase{true, 70000, 70001, "Value exceeds limit: 70001 on src_gr.ampl"}));

TEST(FetchUltrasound, GroundFieldsKeepTheirMeaning)
{
  // On the wire a ground entry is start, end, ampl, delay; the record holds delay before ampl.
  qds::DataResponse msg;
  // Amplitude 11 and delay 22 differ on purpose: if the conversion filled the record by position
  // instead of by name, the two would change places and both expectations below would fail.
  auto* g = msg.add_ultrasound()->add_ground();
  g->set_start(5);
  g->set_end(9);
  g->set_ampl(11);
  g->set_delay(22);
  // Protobuf identifies a field on the wire by its number, not its name. The setters and getters
  // would not notice a renumbering, so the number of ampl is pinned here.
  EXPECT_EQ(g->GetDescriptor()->FindFieldByName("ampl")->number(), 3);
  Ultrasound us;
  fetch_ultrasound(msg, us, 2000);
  ASSERT_EQ(us.channels.size(), 1u);
  const auto& gr = us.channels[0].ground.at(0);
  EXPECT_EQ(gr.start, 2005);
  EXPECT_EQ(gr.end, 2009);
  EXPECT_EQ(gr.delay, 22);
  EXPECT_EQ(gr.ampl, 11);
}

TEST(FetchUltrasound, CoordinatesAreAbsoluteAndChannelKeepsNumberThenRail)
{
  qds::DataResponse msg;
  auto* ch = msg.add_ultrasound();
  // Rail and number get different values, so that exchanging them in the record shows up below.
  ch->set_rail(1);
  ch->set_ch_num(7);
  // With a block start of 1000 the strobes land at 997 and 1004. The amplitudes d + offset are 7,
  // 17, 14 and 24, all different, so samples[3].ampl == 24 proves that samples are flattened
  // strobe by strobe, in the order within each strobe.
  for (const int offset : {-3, 4}) {
    auto* strobe = ch->add_strobes();
    strobe->set_offset(offset);
    for (const int d : {10, 20}) {
      auto* s = strobe->add_samples();
      s->set_delay(d);
      s->set_ampl(d + offset);
    }
  }
  // Both ends of a segment are relative to the block start, and a negative one is legal: 1000 - 1
  // gives 999 and 1000 + 100 gives 1100.
  auto* a = ch->add_acoustic();
  a->set_start(-1);
  a->set_end(100);

  Ultrasound us;
  fetch_ultrasound(msg, us, 1000);
  ASSERT_EQ(us.channels.size(), 1u);
  const auto& out = us.channels[0];
  EXPECT_EQ(out.ch_num, 7);
  EXPECT_EQ(out.rail, 1);
  ASSERT_EQ(out.samples.size(), 4u);
  EXPECT_EQ(out.samples[0].coord, 997);
  EXPECT_EQ(out.samples[0].delay, 10);
  EXPECT_EQ(out.samples[0].ampl, 7);
  EXPECT_EQ(out.samples[1].coord, 997);
  EXPECT_EQ(out.samples[1].delay, 20);
  EXPECT_EQ(out.samples[2].coord, 1004);
  EXPECT_EQ(out.samples[3].ampl, 24);
  ASSERT_EQ(out.acoustic.size(), 1u);
  EXPECT_EQ(out.acoustic[0].start, 999);
  EXPECT_EQ(out.acoustic[0].end, 1100);
}

// The counts describe the middle channel of three; `kept` tells whether it must come through the
// conversion. `what` only labels a failure.
struct DropCase
{
  const char* what;
  int strobes;   // strobes of the channel
  int samples;   // samples per strobe
  int ground;    // ground entries
  int acoustic;  // acoustic segments
  bool kept;
};

class ChannelDrop : public ::testing::TestWithParam<DropCase>
{};

TEST_P(ChannelDrop, ChannelWithoutAnyDataIsDropped)
{
  const DropCase& c = GetParam();
  qds::DataResponse msg;
  // A channel with data before and after the one under test, so the order is checked too.
  auto add_full = [&](int num) {
    auto* ch = msg.add_ultrasound();
    ch->set_ch_num(num);
    // A single acoustic segment is enough to keep a channel, so the neighbours 1 and 3 survive in
    // each row and only channel 2 depends on the case.
    ch->add_acoustic()->set_end(1);
  };
  add_full(1);
  auto* ch = msg.add_ultrasound();
  ch->set_ch_num(2);
  for (int i = 0; i < c.strobes; ++i) {
    auto* strobe = ch->add_strobes();
    for (int j = 0; j < c.samples; ++j)
      strobe->add_samples()->set_ampl(1);
  }
  for (int i = 0; i < c.ground; ++i)
    ch->add_ground()->set_end(1);
  for (int i = 0; i < c.acoustic; ++i)
    ch->add_acoustic()->set_end(1);
  add_full(3);

  Ultrasound us;
  fetch_ultrasound(msg, us, 0);
  std::vector<int> nums;
  for (const auto& out : us.channels)
    nums.push_back(out.ch_num);
  // Comparing the whole list of numbers checks three things at once: the empty channel is gone,
  // its neighbours are not, and the order of the reply is kept.
  EXPECT_EQ(nums, c.kept ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{1, 3})) << c.what;
  if (c.kept) {
    // The record has no strobes of its own: the samples of all strobes end up in one vector, so
    // its length is the product. For the "ground only" row this is 2 * 0 = 0.
    EXPECT_EQ(us.channels[1].samples.size(), static_cast<size_t>(c.strobes * c.samples));
    EXPECT_EQ(us.channels[1].ground.size(), static_cast<size_t>(c.ground));
    EXPECT_EQ(us.channels[1].acoustic.size(), static_cast<size_t>(c.acoustic));
  }
}

// What counts is data, not structure: three strobes without a sample are as good as nothing and
// the channel is dropped, while one ground entry keeps a channel whose two strobes are empty.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelDrop,
                         ::testing::Values(DropCase{"nothing", 0, 0, 0, 0, false},
                                           DropCase{"strobes without samples", 3, 0, 0, 0, false},
                                           DropCase{"one sample", 1, 1, 0, 0, true},
                                           DropCase{"ground only", 2, 0, 1, 0, true},
                                           DropCase{"acoustic only", 0, 0, 0, 2, true}));

TEST(FetchUltrasound, ReplacesOldChannelsAndKeepsPartialChannelOnError)
{
  qds::DataResponse msg;
  auto* good = msg.add_ultrasound();
  good->set_ch_num(1);
  good->add_strobes()->add_samples()->set_ampl(5);
  auto* bad = msg.add_ultrasound();
  bad->set_ch_num(2);
  auto* strobe = bad->add_strobes();
  strobe->add_samples()->set_ampl(6);
  // 40000 is above 32767 and stops the conversion in the middle of a strobe: 6 is already stored,
  // and 7 is never reached although it is valid.
  strobe->add_samples()->set_ampl(40000);
  strobe->add_samples()->set_ampl(7);

  Ultrasound us;
  // Five stale channels stand for a record that is used again. Finding two afterwards shows that
  // the old ones are removed even when the conversion fails.
  us.channels.resize(5);
  expect_out_of_range([&] { fetch_ultrasound(msg, us, 0); },
                      "Value exceeds limit: 40000 on src_sig.ampl");
  // There is no rollback: the good channel and the part of the bad one read before the error stay
  // in the record. A caller that catches the exception must not take the channels for a complete
  // block.
  ASSERT_EQ(us.channels.size(), 2u);
  EXPECT_EQ(us.channels[0].ch_num, 1);
  EXPECT_EQ(us.channels[1].ch_num, 2);
  ASSERT_EQ(us.channels[1].samples.size(), 1u);
  EXPECT_EQ(us.channels[1].samples[0].ampl, 6);
}

// `relative` is the value on the wire and start_mm the block start it is added to; `error` holds
// their exact sum, which does not fit in int32. There is no accepted row here: the edges that
// still fit have their own test below.
struct OverflowCase
{
  int32_t start_mm;
  int kind;  // 0 strobe offset, 1 ground start, 2 ground end, 3 acoustic start, 4 acoustic end
  int32_t relative;
  const char* error;
};

class CoordinateOverflow : public ::testing::TestWithParam<OverflowCase>
{};

TEST_P(CoordinateOverflow, SumOutsideInt32IsARangeError)
{
  const OverflowCase& c = GetParam();
  qds::DataResponse msg;
  auto* ch = msg.add_ultrasound();
  switch (c.kind) {
  case 0: {
    auto* strobe = ch->add_strobes();
    strobe->set_offset(c.relative);
    // The strobe needs a sample because the coordinate is stored with each sample; a strobe
    // without one adds nothing to the record.
    strobe->add_samples()->set_ampl(1);
    break;
  }
  case 1:
  case 2: {
    // The end that is not set stays 0 on the wire, so its sum is the block start itself, which
    // fits. Only the end under test can overflow, and the error must name that one. The acoustic
    // case below works the same way.
    auto* g = ch->add_ground();
    (c.kind == 1 ? g->set_start(c.relative) : g->set_end(c.relative));
    break;
  }
  default: {
    auto* a = ch->add_acoustic();
    (c.kind == 3 ? a->set_start(c.relative) : a->set_end(c.relative));
    break;
  }
  }
  Ultrasound us;
  expect_out_of_range([&] { fetch_ultrasound(msg, us, c.start_mm); }, c.error);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The text carries the true sum, so the addition has to be done in a type wider than int32_t. In
// the row kMin + kMin, for example, a sum wrapped to 32 bits would be 0 and would pass for a valid
// coordinate, where -4294967296 is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordinateOverflow,
    ::testing::Values(
        OverflowCase{kMax - 1, 0, 5, "Value exceeds limit: 2147483651 on src_sig.offset"},
        OverflowCase{kMin, 0, -1, "Value exceeds limit: -2147483649 on src_sig.offset"},
        OverflowCase{kMax, 1, 1, "Value exceeds limit: 2147483648 on src_gr.start"},
        OverflowCase{kMax, 2, kMax, "Value exceeds limit: 4294967294 on src_gr.end"},
        OverflowCase{kMin, 3, kMin, "Value exceeds limit: -4294967296 on src_ac.start"},
        OverflowCase{-5, 4, kMin, "Value exceeds limit: -2147483653 on src_ac.end"}));

// The counterpart of the overflow table: (kMin + 1) - 1 is exactly kMin and (kMax - 1) + 1 is
// exactly kMax, so a check that is off by one at either end fails here.
TEST(FetchUltrasound, CoordinatesAtTheInt32EdgesAreAccepted)
{
  const qds::DataResponse msg = one_sample(-1, 1, 1);
  Ultrasound us;
  fetch_ultrasound(msg, us, kMin + 1);
  EXPECT_EQ(us.channels.at(0).samples.at(0).coord, kMin);
  fetch_ultrasound(one_sample(1, 1, 1), us, kMax - 1);
  EXPECT_EQ(us.channels.at(0).samples.at(0).coord, kMax);
}

TEST(FetchBlockParts, MagneticSecondMarkAndHws)
{
  qds::DataResponse msg;
  auto* m = msg.add_multimagnetic();
  m->set_rail(1);
  m->set_ch_num(30);
  m->set_byte_per_sample(2);
  m->set_step_mm(5);
  // The 16-bit limit of delays and amplitudes does not apply to magnetic data: 65535 comes through
  // as sent, and so does a negative value, even with byte_per_sample set to 2.
  for (const int v : {-7, 0, 65535})
    m->add_data(v);
  auto* h = msg.add_hws();
  h->set_rail(0);
  h->set_num(3);
  h->set_value(42);
  h->set_name("sensitivity");

  Multimagnetic mm;
  // Three old channels must give way to the single one of the reply: magnetic channels are
  // replaced, like the ultrasound ones.
  mm.channels.resize(3);
  fetch_magnatic(msg, mm);
  ASSERT_EQ(mm.channels.size(), 1u);
  EXPECT_EQ(mm.channels[0].ch_num, 30);
  EXPECT_EQ(mm.channels[0].rail, 1);
  EXPECT_EQ(mm.channels[0].byte_per_sample, 2);
  EXPECT_EQ(mm.channels[0].step_mm, 5);
  EXPECT_EQ(mm.channels[0].data, (std::vector<int32_t>{-7, 0, 65535}));

  // The mark starts as {9, 9} and the reply has none yet. The zeros expected next show that an
  // absent mark resets the record instead of leaving the values of an earlier block.
  SecondMark mark{9, 9};
  fetch_sec_mark(msg, mark);
  EXPECT_EQ(mark.sec, 0);
  EXPECT_EQ(mark.mks, 0);
  msg.mutable_second_mark()->set_sec(12);
  msg.mutable_second_mark()->set_mks(345);
  fetch_sec_mark(msg, mark);
  EXPECT_EQ(mark.sec, 12);
  EXPECT_EQ(mark.mks, 345);

  BlockHWS hws;
  // Unlike the channels, these items are appended: the two already there stay in front and the
  // reply's item comes third. A caller that reuses the record for another block has to empty it
  // first.
  hws.items = {{1, 1, 1, "a"}, {2, 2, 2, "b"}};
  fetch_hws(msg, hws);
  ASSERT_EQ(hws.items.size(), 3u);
  EXPECT_EQ(hws.items[0].name, "a");
  EXPECT_EQ(hws.items[1].name, "b");
  EXPECT_EQ(hws.items[2].rail, 0);
  EXPECT_EQ(hws.items[2].num, 3);
  EXPECT_EQ(hws.items[2].value, 42);
  EXPECT_EQ(hws.items[2].name, "sensitivity");
}

// A description with one channel, used as the valid base that other tests spoil in one place.
// direction_code, end_coord and end_time are left unset on purpose, to show how absent fields are
// converted.
qds::DataInfo full_info()
{
  qds::DataInfo msg;
  msg.set_name("run 1");
  msg.set_scheme_name("scheme-A");
  msg.set_orientation(1);
  msg.set_left_rail_num(1);
  msg.set_local_path("/data/проход/run1.xml");
  msg.set_direction_name("North");
  msg.set_way_code("2");
  msg.mutable_start_coord()->set_km(12);
  msg.mutable_start_coord()->set_mm(345);
  msg.mutable_start_time()->set_seconds(1);
  // The start is 1.9 s, but the record holds whole seconds: the expected value is 1, so the
  // fraction is cut off, not rounded to 2.
  msg.mutable_start_time()->set_nanos(900000000);
  auto* ch = msg.add_channels();
  // Each numeric field takes the next number, from 1 for rail to 14 for ku, so two fields mixed up
  // in the conversion cannot go unnoticed. The order of the setters must match the `numbers` list
  // in CopiesEveryFieldAndPresence; a field added in one place has to be added in the other.
  int v = 1;
  for (auto setter : {&qds::ChannelInfo::set_rail, &qds::ChannelInfo::set_num,
                      &qds::ChannelInfo::set_alpha, &qds::ChannelInfo::set_shift})
    (ch->*setter)(v++);
  ch->set_name("58 forward");
  for (auto setter : {&qds::ChannelInfo::set_delay_min, &qds::ChannelInfo::set_delay_max,
                      &qds::ChannelInfo::set_gamma, &qds::ChannelInfo::set_trend})
    (ch->*setter)(v++);
  ch->set_type(qds::MULTIMAGNETIC);
  for (auto setter : {&qds::ChannelInfo::set_ampl_max, &qds::ChannelInfo::set_area_num,
                      &qds::ChannelInfo::set_shift_group, &qds::ChannelInfo::set_pep_delay,
                      &qds::ChannelInfo::set_const_delay, &qds::ChannelInfo::set_ku})
    (ch->*setter)(v++);
  return msg;
}

TEST(FetchDataInfo, CopiesEveryFieldAndPresence)
{
  DataInfo info;
  fetch_data_info(full_info(), info);
  EXPECT_EQ(info.name, "run 1");
  EXPECT_EQ(info.scheme_name, "scheme-A");
  EXPECT_EQ(info.orientation, 1);
  EXPECT_EQ(info.left_rail_num, 1);
  // The wire text is UTF-8. The u8 literal makes the expected path be decoded as UTF-8 too,
  // whatever the platform's narrow encoding is, which matters for the Cyrillic directory name.
  EXPECT_EQ(info.local_path, std::filesystem::path(u8"/data/проход/run1.xml"));
  EXPECT_EQ(info.direction_name, "North");
  // Absence shows in two ways: an unset string is read as empty, while an unset coordinate or time
  // becomes an empty optional and so differs from a real 0.
  EXPECT_EQ(info.direction_code, "");
  EXPECT_EQ(info.way_code, "2");
  ASSERT_TRUE(info.start_coord.has_value());
  EXPECT_EQ(info.start_coord->km, 12);
  EXPECT_EQ(info.start_coord->mm, 345);
  EXPECT_FALSE(info.end_coord.has_value());
  EXPECT_EQ(info.start_time, std::optional<int64_t>(1));
  EXPECT_FALSE(info.end_time.has_value());
  ASSERT_EQ(info.channels.size(), 1u);
  const ChannelInfo& ch = info.channels[0];
  const std::vector<int32_t> numbers = {
      ch.rail,  ch.num,      ch.alpha,    ch.shift,       ch.delay_min, ch.delay_max,   ch.gamma,
      ch.trend, ch.ampl_max, ch.area_num, ch.shift_group, ch.pep_delay, ch.const_delay, ch.ku};
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(ch.name, "58 forward");
  EXPECT_EQ(ch.type, 4);
}

// A range inside the description is ignored by this conversion; fetch_data_range is the one that
// converts a range.
TEST(FetchDataInfo, DataRangeChangesNothing)
{
  qds::DataInfo with_range = full_info();
  with_range.mutable_data_range()->set_start_mm(-100);
  with_range.mutable_data_range()->set_block_length(1000);
  DataInfo a;
  DataInfo b;
  fetch_data_info(full_info(), a);
  fetch_data_info(with_range, b);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.channels.size(), b.channels.size());
  EXPECT_EQ(a.local_path, b.local_path);
  EXPECT_EQ(a.start_time, b.start_time);
}

class UnknownChannelType : public ::testing::TestWithParam<int>
{};

// The channel is filled in place, and its type is converted after trend and before ampl_max. When
// the type is refused, the channel is therefore already in the list with trend 8, while ampl_max
// still has its default 0 instead of the 9 that was sent.
TEST_P(UnknownChannelType, IsRejectedWithFieldsUpToTrend)
{
  qds::DataInfo msg = full_info();
  msg.mutable_channels(0)->set_type(static_cast<qds::ChannelType>(GetParam()));
  DataInfo info;
  expect_out_of_range([&] { fetch_data_info(msg, info); },
                      "get_channel_type: Unknown channel type " + std::to_string(GetParam()));
  ASSERT_EQ(info.channels.size(), 1u);
  EXPECT_EQ(info.channels[0].trend, 8);
  EXPECT_EQ(info.channels[0].ampl_max, 0);
}

// 5 is the number right after the 4 that MULTIMAGNETIC converts to; -1 and 1000 lie well off on
// either side.
INSTANTIATE_TEST_SUITE_P(Cases, UnknownChannelType, ::testing::Values(5, -1, 1000));

// A lying server's channel fields that the drawing arithmetic would overflow on are refused where
// the reply is converted, as the sample delays are.
TEST(FetchDataInfo, ChannelAngleAndDelaysOutsideInt16AreRangeErrors)
{
  // The setter is held as a pointer to member, so one loop can put a value into a different field
  // for each row.
  struct Case
  {
    void (qds::ChannelInfo::*set)(int32_t);
    int32_t value;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {&qds::ChannelInfo::set_alpha, INT32_MIN, "Value exceeds limit: -2147483648 on alpha"},
      {&qds::ChannelInfo::set_alpha, 32768, "Value exceeds limit: 32768 on alpha"},
      {&qds::ChannelInfo::set_alpha, -32768, nullptr},
      {&qds::ChannelInfo::set_delay_min, INT32_MIN,
       "Value exceeds limit: -2147483648 on delay_min"},
      {&qds::ChannelInfo::set_delay_max, INT32_MAX, "Value exceeds limit: 2147483647 on delay_max"},
      {&qds::ChannelInfo::set_delay_max, 32767, nullptr},
      // The delay offset pep_delay + const_delay is subtracted from every sample delay.
      {&qds::ChannelInfo::set_pep_delay, INT32_MAX, "Value exceeds limit: 2147483647 on pep_delay"},
      {&qds::ChannelInfo::set_pep_delay, -32769, "Value exceeds limit: -32769 on pep_delay"},
      {&qds::ChannelInfo::set_pep_delay, 32767, nullptr},
      {&qds::ChannelInfo::set_const_delay, INT32_MAX,
       "Value exceeds limit: 2147483647 on const_delay"},
      {&qds::ChannelInfo::set_const_delay, INT32_MIN,
       "Value exceeds limit: -2147483648 on const_delay"},
      {&qds::ChannelInfo::set_const_delay, -32768, nullptr},
  };
  for (const Case& c : cases) {
    // Each row starts from a fresh description whose other channel numbers lie between 1 and 14,
    // so the field named in the error can only be the one just set.
    qds::DataInfo msg = full_info();
    (msg.mutable_channels(0)->*c.set)(c.value);
    DataInfo info;
    if (c.error)
      expect_out_of_range([&] { fetch_data_info(msg, info); }, c.error);
    else
      EXPECT_NO_THROW(fetch_data_info(msg, info)) << c.value;
  }
}

// The step of a multimagnetic channel places sample i at the block start plus i steps: a lying
// step or a block whose last sample leaves int32 is refused, and so is the whole block.
TEST(FetchMagnetic, StepOutsideInt16OrLastSamplePastInt32IsARangeError)
{
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case
  {
    int32_t start;
    int32_t step;
    int samples;
    const char* error;  // nullptr: accepted
  };
  // The last of n samples lies at start + (n - 1) * step. From kMax - 10 with step 5, three
  // samples end at kMax and pass, while a fourth would lie at kMax + 5 = 2147483652. The step is
  // checked on its own as well: INT32_MAX is refused even with a single sample, which would lie at
  // the block start.
  const Case cases[] = {
      {0, INT32_MIN, 3, "Value exceeds limit: -2147483648 on step_mm"},
      {0, INT32_MAX, 1, "Value exceeds limit: 2147483647 on step_mm"},
      {0, 32768, 2, "Value exceeds limit: 32768 on step_mm"},
      {0, -32768, 2, nullptr},
      {0, 0, 2, nullptr},
      {kMax - 10, 5, 3, nullptr},                                        // last sample at kMax
      {kMax - 10, 5, 4, "Value exceeds limit: 2147483652 on mm.coord"},  // one step past it
      {kMin + 10, -5, 4, "Value exceeds limit: -2147483653 on mm.coord"},
      {kMin, 32767, 0, nullptr},  // no sample, nothing to place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " step " + std::to_string(c.step));
    qds::DataResponse msg;
    // fetch_magnatic takes the block start from the message, whereas fetch_ultrasound gets it as
    // an argument, so it has to be set here for the sums to mean anything.
    msg.set_start_mm(c.start);
    msg.add_multimagnetic()->set_step_mm(1);  // a good channel first: it stays on a failure
    auto* m = msg.add_multimagnetic();
    m->set_step_mm(c.step);
    for (int i = 0; i < c.samples; ++i)
      m->add_data(i);
    Multimagnetic mm;
    if (c.error) {
      expect_out_of_range([&] { fetch_magnatic(msg, mm); }, c.error);
      ASSERT_FALSE(mm.channels.empty());
      EXPECT_EQ(mm.channels[0].step_mm, 1);
    } else {
      EXPECT_NO_THROW(fetch_magnatic(msg, mm));
      ASSERT_EQ(mm.channels.size(), 2u);
      EXPECT_EQ(mm.channels[1].step_mm, c.step);
    }
  }
}

TEST(FetchDataRange, EndsBeyondTwoBillionOrReversedAreRangeErrors)
{
  struct Case
  {
    int32_t start, end;
    const char* error;  // nullptr: accepted
  };
  // Both ends may reach 2,000,000,000 in either direction, inclusive. The start is checked first:
  // with both ends bad the error names start_mm. An empty range (5, 5) is accepted, and a reversed
  // one is reported on end_mm, as 999 for 1000 to 999.
  const Case cases[] = {
      {0, 2'000'000'000, nullptr},
      {-2'000'000'000, -1'999'999'000, nullptr},
      {5, 5, nullptr},
      {INT32_MIN, INT32_MAX, "Value exceeds limit: -2147483648 on start_mm"},
      {0, INT32_MAX, "Value exceeds limit: 2147483647 on end_mm"},
      {-2'000'000'001, 0, "Value exceeds limit: -2000000001 on start_mm"},
      {1000, 999, "Value exceeds limit: 999 on end_mm"},
  };
  for (const Case& c : cases) {
    qds::DataRange msg;
    msg.set_start_mm(c.start);
    msg.set_end_mm(c.end);
    msg.set_block_length(1000);
    if (c.error) {
      expect_out_of_range([&] { fetch_data_range(msg); }, c.error);
    } else {
      // The range is returned by value, so a refused one leaves no half-filled record behind,
      // unlike the conversions that write into the caller's object.
      const DataRange range = fetch_data_range(msg);
      EXPECT_EQ(range.start_mm, c.start);
      EXPECT_EQ(range.end_mm, c.end);
      EXPECT_EQ(range.block_length, 1000);
    }
  }
}

TEST(FetchDataInfo, LocalPathThatIsNotUtf8IsAConversionError)
{
  qds::DataInfo msg = full_info();
  // Set directly: such a message would not parse off the wire, but the conversion must not trust
  // that.
  msg.set_local_path(std::string("/data/\xff\xfe.xml"));
  DataInfo info;
  // The type differs from that of the limit errors: std::system_error is not a std::out_of_range,
  // so a handler for the latter alone would let this one through.
  EXPECT_THROW(fetch_data_info(msg, info), std::system_error);
}

TEST(FetchNoteRec, CopiesFieldsAndFoldsChannels)
{
  qds::NotebookRecord msg;
  msg.set_id(17);
  // On the wire this is a number, in the record a bool. Any loss shows on the way back: 2 is read
  // as true and written as 1.
  msg.set_included(2);
  msg.set_mark_coord(-500);
  msg.set_km(3);
  msg.set_mm(999);
  msg.set_defect_code("21.2");
  msg.set_description("crack");
  msg.set_action("watch");
  msg.set_placement("head");
  msg.set_exam("EX");
  msg.set_speed_limit(-1);
  msg.set_thread(1);
  msg.set_ntb_type("defect");
  // The repeated "R1 58" is folded by the std::set, so four names give three. The set also sorts
  // them, which is why "L0 0", sent last, is written back first.
  for (const char* name : {"R1 58", "R1 70", "R1 58", "L0 0"})
    msg.add_channel(name);
  NotebookRecord rec;
  fetch_note_rec(msg, rec);
  EXPECT_EQ(rec.id, 17);
  EXPECT_TRUE(rec.included);
  EXPECT_EQ(rec.mark_coord, -500);
  EXPECT_EQ(rec.km, 3);
  EXPECT_EQ(rec.mm, 999);
  EXPECT_EQ(rec.defect_code, "21.2");
  EXPECT_EQ(rec.description, "crack");
  EXPECT_EQ(rec.action, "watch");
  EXPECT_EQ(rec.placement, "head");
  EXPECT_EQ(rec.exam, "EX");
  EXPECT_EQ(rec.speed_limit, -1);
  EXPECT_EQ(rec.thread, 1);
  EXPECT_EQ(rec.ntb_type, "defect");
  EXPECT_EQ(rec.channel, (std::set<std::string>{"L0 0", "R1 58", "R1 70"}));

  qds::NotebookRecord back;
  save_note_rec(rec, back);
  EXPECT_EQ(back.included(), 1);
  ASSERT_EQ(back.channel_size(), 3);
  EXPECT_EQ(back.channel(0), "L0 0");
  EXPECT_EQ(back.channel(1), "R1 58");
  EXPECT_EQ(back.channel(2), "R1 70");
  EXPECT_EQ(back.id(), 17);
  EXPECT_EQ(back.speed_limit(), -1);
  EXPECT_EQ(back.ntb_type(), "defect");
}

// `both` is the expected presence of the two values together; a position with only one of them
// counts as none.
struct LatLonCase
{
  std::optional<double> lat;
  std::optional<double> lon;
  bool both;
};

class LatLonPresence : public ::testing::TestWithParam<LatLonCase>
{};

TEST_P(LatLonPresence, BothOrNeitherWhenRead)
{
  const LatLonCase& c = GetParam();
  qds::NotebookRecord msg;
  if (c.lat)
    msg.set_lat(*c.lat);
  if (c.lon)
    msg.set_lon(*c.lon);
  NotebookRecord rec;  // starts with both present
  fetch_note_rec(msg, rec);
  EXPECT_EQ(rec.lat.has_value(), c.both);
  EXPECT_EQ(rec.lon.has_value(), c.both);
  if (c.both) {
    EXPECT_EQ(*rec.lat, *c.lat);
    EXPECT_EQ(*rec.lon, *c.lon);
  }
}

// The same rule on the way out: a latitude without a longitude is not sent at all, so the receiver
// cannot take half a position for a whole one.
TEST_P(LatLonPresence, BothOrNeitherWhenWritten)
{
  const LatLonCase& c = GetParam();
  NotebookRecord rec;
  rec.lat = c.lat;
  rec.lon = c.lon;
  qds::NotebookRecord msg;
  save_note_rec(rec, msg);
  EXPECT_EQ(msg.has_lat(), c.both);
  EXPECT_EQ(msg.has_lon(), c.both);
  if (c.both) {
    EXPECT_EQ(msg.lat(), *c.lat);
    EXPECT_EQ(msg.lon(), *c.lon);
  }
}

// The 0.0, 0.0 row guards against testing the values instead of their presence: zero is a real
// coordinate and must go through like any other.
INSTANTIATE_TEST_SUITE_P(Cases, LatLonPresence,
                         ::testing::Values(LatLonCase{55.75, 37.61, true},
                                           LatLonCase{0.0, 0.0, true},
                                           LatLonCase{55.75, std::nullopt, false},
                                           LatLonCase{std::nullopt, 37.61, false},
                                           LatLonCase{std::nullopt, std::nullopt, false}));

// A default record has a position, 0.0 and 0.0, and it is sent as present. To send a record
// without a position, the caller has to empty lat or lon; by the rule tested above, one of them is
// enough.
TEST(SaveNoteRec, NewRecordGoesOutWithIdMinusOneAndZeroPosition)
{
  qds::NotebookRecord msg;
  save_note_rec(NotebookRecord{}, msg);
  EXPECT_EQ(msg.id(), -1);
  EXPECT_EQ(msg.included(), 0);
  EXPECT_TRUE(msg.has_lat());
  EXPECT_TRUE(msg.has_lon());
  EXPECT_EQ(msg.lat(), 0.0);
  EXPECT_EQ(msg.channel_size(), 0);
}

}  // namespace
