// GetData replies read straight from their bytes: the blocks they give against the generated
// parser's message, a reader used reply after reply against a fresh one, and the wire rules
// (unknown fields, repeats, packing, malformed bytes) against what the generated parser accepts.

#include "quorvex_data_lib/block_reply.h"
#include "quorvex_data_lib/parse_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace qds = quorvex_data_server;
using namespace quorvex_data_lib;

// The block a reply gives, the channel-drop rule included, read from the message's accessors.
DataBlock expected_block(const qds::DataResponse& msg)
{
  DataBlock block;
  // Channel coordinates below are sent relative to this value. Each one gets it added, so a reply
  // starting at 1000 with a strobe offset of 7 puts that strobe's samples at 1007.
  block.start_mm = msg.start_mm();
  for (const auto& src : msg.ultrasound()) {
    Ultrasound::Channel ch;
    ch.ch_num = src.ch_num();
    ch.rail = src.rail();
    // All samples of a strobe share one coordinate. The casts to 16 bits lose nothing for values
    // from random_reply, which stay between -32768 and 32767.
    for (const auto& strobe : src.strobes())
      for (const auto& s : strobe.samples())
        ch.samples.push_back({msg.start_mm() + strobe.offset(), static_cast<int16_t>(s.delay()),
                              static_cast<int16_t>(s.ampl())});
    for (const auto& a : src.acoustic())
      ch.acoustic.push_back({msg.start_mm() + a.start(), msg.start_mm() + a.end()});
    for (const auto& g : src.ground())
      ch.ground.push_back({msg.start_mm() + g.start(), msg.start_mm() + g.end(),
                           static_cast<int16_t>(g.delay()), static_cast<int16_t>(g.ampl())});
    // The channel-drop rule: a channel goes in only if it has a sample, an acoustic or a ground
    // record. A channel holding just empty strobes is left out even though its number and rail
    // were sent.
    if (!ch.samples.empty() || !ch.acoustic.empty() || !ch.ground.empty())
      block.ultrasound.channels.push_back(std::move(ch));
  }
  // No drop rule here: a multimagnetic channel with no data still gives an entry, and its position
  // in the list is kept.
  for (const auto& src : msg.multimagnetic())
    block.multimagnetic.channels.push_back(
        {src.ch_num(), src.rail(), src.byte_per_sample(), src.step_mm(),
         std::vector<int32_t>(src.data().begin(), src.data().end())});
  // Without a second mark in the reply, the block keeps the values it was constructed with.
  if (msg.has_second_mark())
    block.second_mark = {msg.second_mark().sec(), msg.second_mark().mks()};
  for (const auto& v : msg.hws())
    block.hws.items.push_back({v.rail(), v.num(), v.value(), v.name()});
  return block;
}

// Call it after parse(), whose result it does not check. Each call fills a newly constructed
// block, so anything left from an earlier reply can come only from the reader itself.
DataBlock block_of(const BlockReply& reply)
{
  DataBlock block;
  reply.convert(&block.ultrasound, &block.multimagnetic, &block.second_mark, &block.start_mm,
                &block.hws);
  return block;
}

DataBlock read_block(BlockReply& reply, const std::string& bytes)
{
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function. A refused
  // reply is recorded as a failure and the conversion still runs.
  EXPECT_TRUE(reply.parse(bytes));
  return block_of(reply);
}

// Every field of two blocks, the first difference named.
void expect_same(const DataBlock& a, const DataBlock& b)
{
  EXPECT_EQ(a.start_mm, b.start_mm);
  EXPECT_EQ(a.second_mark.sec, b.second_mark.sec);
  EXPECT_EQ(a.second_mark.mks, b.second_mark.mks);
  // The sizes are checked with ASSERT because the loop indexes both vectors by the first one's
  // length. A fatal failure leaves this function only; the calling test goes on.
  ASSERT_EQ(a.ultrasound.channels.size(), b.ultrasound.channels.size());
  for (size_t c = 0; c < a.ultrasound.channels.size(); ++c) {
    const auto& x = a.ultrasound.channels[c];
    const auto& y = b.ultrasound.channels[c];
    EXPECT_EQ(std::tie(x.ch_num, x.rail), std::tie(y.ch_num, y.rail)) << "channel " << c;
    ASSERT_EQ(x.samples.size(), y.samples.size()) << "channel " << c;
    // ASSERT inside the loop stops at the first differing sample, so one shifted array does not
    // produce a failure for each of its samples.
    for (size_t i = 0; i < x.samples.size(); ++i)
      ASSERT_EQ(std::tie(x.samples[i].coord, x.samples[i].delay, x.samples[i].ampl),
                std::tie(y.samples[i].coord, y.samples[i].delay, y.samples[i].ampl))
          << "channel " << c << " sample " << i;
    ASSERT_EQ(x.ground.size(), y.ground.size()) << "channel " << c;
    for (size_t i = 0; i < x.ground.size(); ++i)
      EXPECT_EQ(std::tie(x.ground[i].start, x.ground[i].end, x.ground[i].delay, x.ground[i].ampl),
                std::tie(y.ground[i].start, y.ground[i].end, y.ground[i].delay, y.ground[i].ampl));
    ASSERT_EQ(x.acoustic.size(), y.acoustic.size()) << "channel " << c;
    for (size_t i = 0; i < x.acoustic.size(); ++i)
      EXPECT_EQ(std::tie(x.acoustic[i].start, x.acoustic[i].end),
                std::tie(y.acoustic[i].start, y.acoustic[i].end));
  }
  ASSERT_EQ(a.multimagnetic.channels.size(), b.multimagnetic.channels.size());
  for (size_t c = 0; c < a.multimagnetic.channels.size(); ++c) {
    const auto& x = a.multimagnetic.channels[c];
    const auto& y = b.multimagnetic.channels[c];
    // The data vectors are compared whole, length and content, as part of the tuple.
    EXPECT_EQ(std::tie(x.ch_num, x.rail, x.byte_per_sample, x.step_mm, x.data),
              std::tie(y.ch_num, y.rail, y.byte_per_sample, y.step_mm, y.data));
  }
  ASSERT_EQ(a.hws.items.size(), b.hws.items.size());
  for (size_t i = 0; i < a.hws.items.size(); ++i)
    EXPECT_EQ(std::tie(a.hws.items[i].rail, a.hws.items[i].num, a.hws.items[i].value,
                       a.hws.items[i].name),
              std::tie(b.hws.items[i].rail, b.hws.items[i].num, b.hws.items[i].value,
                       b.hws.items[i].name));
}

// A reply of random size and content (values inside the records' ranges), as `seed` makes it.
qds::DataResponse random_reply(uint32_t seed)
{
  // The same seed repeats the same reply with a given standard library. The distribution's
  // algorithm is left to the implementation, so another library may build different replies from
  // the same seed.
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  qds::DataResponse msg;
  msg.set_start_mm(pick(-5'000'000, 5'000'000));
  // The mark is left out of some replies, so both its presence and its absence get compared.
  if (pick(0, 1)) {
    msg.mutable_second_mark()->set_sec(pick(0, 100000));
    msg.mutable_second_mark()->set_mks(pick(0, 999999));
  }
  // The count is drawn once, when the loop starts, and zero is possible. The draws share one
  // generator, so adding or reordering one changes everything drawn after it, for every seed.
  for (int c = pick(0, 12); c > 0; --c) {
    auto* ch = msg.add_ultrasound();
    ch->set_rail(pick(0, 1));
    ch->set_ch_num(pick(0, 40));
    for (int s = pick(0, 60); s > 0; --s) {
      auto* strobe = ch->add_strobes();
      strobe->set_offset(pick(-300, 300));
      // May draw zero, giving strobes that have an offset and no samples; a channel with only such
      // strobes exercises the drop rule.
      for (int k = pick(0, 9); k > 0; --k) {
        auto* sample = strobe->add_samples();
        sample->set_delay(pick(-32768, 32767));
        sample->set_ampl(pick(-32768, 32767));
      }
    }
    for (int g = pick(0, 3); g > 0; --g) {
      auto* ground = ch->add_ground();
      // Start and end are drawn independently, so an end may lie before its start; the values are
      // only carried through, not interpreted.
      ground->set_start(pick(-100, 300));
      ground->set_end(pick(-100, 300));
      ground->set_delay(pick(-32768, 32767));
      ground->set_ampl(pick(0, 255));
    }
    for (int a = pick(0, 3); a > 0; --a) {
      auto* acoustic = ch->add_acoustic();
      acoustic->set_start(pick(0, 300));
      acoustic->set_end(pick(0, 300));
    }
  }
  for (int c = pick(0, 4); c > 0; --c) {
    auto* ch = msg.add_multimagnetic();
    ch->set_rail(pick(0, 1));
    ch->set_ch_num(pick(0, 16));
    ch->set_byte_per_sample(pick(1, 4));
    ch->set_step_mm(pick(1, 8));
    // Both bounds fit in a signed 32-bit integer, whose maximum is 2,147,483,647. The values are
    // not tied to the byte_per_sample drawn above.
    for (int k = pick(0, 80); k > 0; --k)
      ch->add_data(pick(-2'000'000'000, 2'000'000'000));
  }
  for (int h = pick(0, 5); h > 0; --h) {
    auto* v = msg.add_hws();
    v->set_rail(pick(0, 1));
    v->set_num(pick(0, 40));
    v->set_value(pick(-1000, 1000));
    // Alternates a plain ASCII name with one whose letters take two bytes each in UTF-8, so byte
    // length and character count differ.
    v->set_name(h % 2 ? "gain" : "Усиление");
  }
  return msg;
}

TEST(BlockReply, RandomRepliesGiveTheBlocksOfTheirMessages)
{
  // One reader serves all the seeds, so state carried from one reply into the next would also show
  // up as a difference.
  BlockReply reply;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const qds::DataResponse msg = random_reply(seed);
    expect_same(read_block(reply, msg.SerializeAsString()), expected_block(msg));
  }
}

// The reader keeps its arrays from reply to reply: a small reply after a large one, and a large
// one after a small one, give what a fresh reader gives, with nothing of the earlier reply left.
TEST(BlockReply, ReaderUsedAgainGivesWhatAFreshOneGives)
{
  const std::string large = random_reply(7).SerializeAsString();
  qds::DataResponse small_msg;
  // Only the start, the strobe offset and the amplitude are set. The delay, rail and channel
  // number are absent from the bytes, so a value left over from the large reply would show. The
  // expected sample lies at 4096 + 3 = 4099.
  small_msg.set_start_mm(4096);
  auto* strobe = small_msg.add_ultrasound()->add_strobes();
  strobe->set_offset(3);
  strobe->add_samples()->set_ampl(9);
  const std::string small = small_msg.SerializeAsString();
  // Guards the premise of the test: if random_reply changes and seed 7 no longer gives a much
  // larger reply, this fails instead of letting the test pass without proving anything.
  ASSERT_GT(large.size(), 10 * small.size());

  BlockReply used;
  // The reader lives across both rounds, so it sees large, small, small, large. The pairs hold
  // pointers to the two strings, which avoids copying them.
  for (const auto& [first, second] : {std::pair{&large, &small}, std::pair{&small, &large}}) {
    read_block(used, *first);
    BlockReply fresh;
    expect_same(read_block(used, *second), read_block(fresh, *second));
  }
  // A malformed reply after a good one leaves nothing of the good one behind.
  EXPECT_FALSE(used.parse(large.substr(0, large.size() - 1)));
  // Starts at its defaults, so the comparison below fails if convert() adds or sets anything after
  // the refused parse.
  DataBlock block;
  used.convert(&block.ultrasound, &block.multimagnetic, &block.second_mark, &block.start_mm,
               &block.hws);
  expect_same(block, DataBlock{});
}

// A reply received in pieces reads as the whole: cut at every byte into two pieces, and into
// several (empty ones among them); a truncated reply is refused in pieces as it is whole.
TEST(BlockReply, ReplyInPiecesReadsAsTheWhole)
{
  qds::DataResponse msg = random_reply(11);
  // The long name also guarantees that the reply has an hws item and is never empty, whatever the
  // seed draws.
  msg.add_hws()->set_name("a name long enough to be copied on its own, not in place");
  const std::string bytes = msg.SerializeAsString();
  BlockReply whole;
  const DataBlock expected = read_block(whole, bytes);
  ASSERT_FALSE(expected.hws.items.empty());

  BlockReply used;
  // Uses the one reader declared above for every split, so each parse also follows an earlier one
  // with different piece boundaries.
  auto read_pieces = [&](const std::vector<std::string_view>& pieces) {
    DataBlock block;
    EXPECT_TRUE(used.parse(pieces));
    used.convert(&block.ultrasound, &block.multimagnetic, &block.second_mark, &block.start_mm,
                 &block.hws);
    return block;
  };
  // The pieces are views into `bytes`, not copies, so `bytes` must stay alive and unchanged while
  // they are used.
  const std::string_view all(bytes);
  // Cuts 0 to 64 go byte by byte, then in steps of 7 (71, 78 and so on) to limit the number of
  // parses. Cut 0 makes the first piece empty.
  for (size_t cut = 0; cut <= bytes.size(); cut += cut < 64 ? 1 : 7) {
    SCOPED_TRACE(cut);
    expect_same(read_pieces({all.substr(0, cut), all.substr(cut)}), expected);
  }
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string_view> pieces;
    size_t at = 0;
    while (at < bytes.size()) {
      // The remainder is 0 to 299, so a zero gives an empty piece and leaves `at` where it was;
      // the loop just draws again. The minimum keeps the final piece inside the reply.
      const size_t n = std::min<size_t>(bytes.size() - at, rng() % 300);
      pieces.push_back(all.substr(at, n));
      at += n;
    }
    SCOPED_TRACE(round);
    expect_same(read_pieces(pieces), expected);
    // The final piece has at least one byte, since the loop ends only when a non-empty piece
    // reaches the end. The subtraction below therefore cannot wrap around.
    const std::string_view last = pieces.back();
    pieces.back() = last.substr(0, last.size() - 1);
    // A final piece of one byte becomes empty once shortened; it is removed so that the truncated
    // reply ends in a piece with bytes in it.
    if (pieces.back().empty())
      pieces.pop_back();
    EXPECT_EQ(used.parse(pieces), whole.parse(all.substr(0, bytes.size() - 1)));
  }
}

// Bytes of the wire format, written by hand.
std::string varint(uint64_t value)
{
  // Seven bits per byte, lowest first, the top bit set while more follow: 300 gives AC 02. The
  // loop tests at its end so that zero still gives one byte.
  std::string out;
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    if (value)
      byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value);
  return out;
}
// `value` as a varint of `size` bytes, padded with continuation bytes of no value.
std::string padded(uint64_t value, size_t size)
{
  // padded(3, 5) gives 83 80 80 80 00, which still means 3. The value must fit in `size` groups of
  // seven bits, because the last byte takes whatever is left.
  std::string out;
  for (size_t i = 0; i + 1 < size; ++i, value >>= 7)
    out.push_back(static_cast<char>(0x80 | (value & 0x7f)));
  out.push_back(static_cast<char>(value));
  return out;
}
std::string key(uint32_t number, uint32_t wire)
{
  // The field number sits above three bits of wire type: key(3, 2) is 26, or 1A, and key(9, 3) is
  // 75, or 4B.
  return varint((uint64_t{number} << 3) | wire);
}
std::string num(uint32_t number, uint64_t value)
{
  return key(number, 0) + varint(value);
}
std::string sub(uint32_t number, const std::string& bytes)
{
  // The length prefix counts the bytes of the payload, so nested messages have to be built from
  // the inside out, as nested calls do.
  return key(number, 2) + varint(bytes.size()) + bytes;
}
std::string sample(int32_t delay, int32_t ampl)
{
  // Negative values are sign-extended to 64 bits, as protobuf writes an int32: -1 takes ten bytes,
  // nine of FF and then 01.
  return sub(2, num(1, static_cast<uint64_t>(int64_t{delay})) +
                    num(2, static_cast<uint64_t>(int64_t{ampl})));
}
std::string channel(const std::string& fields)
{
  return sub(3, fields);
}

// `levels` unknown groups of field 9, one inside the other.
std::string nested_groups(int levels)
{
  // Each pass wraps what is there in a start key (wire type 3) and an end key (wire type 4), so
  // one level is 4B 4C and zero levels is an empty string.
  std::string bytes;
  for (int i = 0; i < levels; ++i)
    bytes = key(9, 3) + bytes + key(9, 4);
  return bytes;
}

// No expected result is stored: the generated parser decides whether a case is valid, so a new
// case needs only a name and its bytes.
struct WireCase
{
  const char* name;
  std::string bytes;
};

// Each case is read by the generated parser and by BlockReply, whole and split in two at every
// byte: all accept it or all refuse it, and when accepted all give the same block.
TEST(BlockReply, WireRulesAgreeWithTheGeneratedParser)
{
  // A strobe at offset 7 with one sample, delay 40 and amplitude 12. In the plain case, which
  // starts at 1000, the sample lands at 1007.
  const std::string one_strobe = sub(3, num(1, 7) + sample(40, 12));
  // Literals with a zero byte inside are given an explicit length, or the string would end at that
  // byte. A channel is itself one level of nesting, so 99 groups inside it reach the same depth as
  // 100 at the top. In the case ending in 10, dropping the bits past the 32nd would leave a length
  // of 2, which the two bytes after it would satisfy.
  const std::vector<WireCase> cases = {
      {"plain", num(1, 1000) + channel(num(1, 1) + num(2, 5) + one_strobe)},
      {"unknown fields at every level",
       num(1, 1000) + num(9, 5) + key(10, 5) + "abcd" + key(11, 1) + "abcdefgh" + sub(12, "xyz") +
           channel(num(7, 3) + sub(3, num(1, 7) + key(6, 5) + "abcd" +
                                          sub(2, num(1, 40) + num(2, 12) + num(5, 1))))},
      {"scalars sent twice keep the last",
       num(1, 10) + num(1, 2000) + channel(num(2, 4) + num(2, 6) + one_strobe)},
      {"second mark sent twice is merged",
       sub(2, num(1, 15)) + sub(2, num(2, 250000)) + sub(2, num(1, 16))},
      {"samples before the strobe offset", channel(sub(3, sample(1, 2) + num(1, 9)))},
      {"negative offset and values", num(1, 300) + channel(sub(3, num(1, 5) + sample(-7, -32768)))},
      {"ten-byte varint keeps its low half", channel(sub(3, sample(-1, 300)))},
      {"a known number of another wire type is skipped",
       sub(1, "no") + channel(key(1, 5) + "abcd" + one_strobe)},
      {"multimagnetic packed, unpacked and mixed",
       sub(4,
           num(1, 1) + num(4, 2) + sub(5, varint(3) + varint(0x7fffffff) + varint(5)) + num(5, 9)) +
           sub(4, num(5, 1) + num(5, 2))},
      {"hws with a UTF-8 name", sub(5, num(1, 1) + num(3, 77) + sub(4, "Усиление"))},
      {"empty reply", ""},
      {"empty channel is dropped", channel("") + channel(sub(3, ""))},
      {"ground and acoustic interleaved with strobes",
       channel(sub(4, num(1, 1) + num(2, 5) + num(3, 40)) + one_strobe +
               sub(5, num(1, 2) + num(2, 3)) + sub(4, num(4, 9)))},
      {"truncated varint", num(1, 1000).substr(0, 1)},
      {"length past the end", key(3, 2) + varint(50) + "abc"},
      {"length past its message", channel(key(3, 2) + varint(6) + "ab") + "cdef"},
      {"field number zero", key(0, 0) + varint(1)},
      {"a zero tag byte", std::string(1, '\0')},
      {"wire type 6", key(9, 6)},
      {"wire type 7", key(9, 7)},
      {"eleven-byte varint", key(1, 0) + std::string(10, '\xff') + std::string(1, '\x01')},
      {"truncated fixed32", key(9, 5) + "ab"},
      {"truncated fixed64", key(9, 1) + "abcdefg"},
      {"bad packed value", sub(4, key(5, 2) + varint(2) + "\xff\xff")},
      {"name not UTF-8", sub(5, sub(4, "\xc3\x28"))},
      {"malformed sample", channel(sub(3, sub(2, key(1, 0))))},
      {"five-byte tag", std::string("\x88\x80\x80\x80\x00", 5) + varint(1000)},
      {"five-byte tag, bits past the 32nd dropped",
       std::string("\x88\x80\x80\x80\x70", 5) + varint(1000)},
      {"six-byte overlong tag", std::string("\x88\x80\x80\x80\x80\x00", 6) + varint(1000)},
      {"unknown groups at every level are skipped",
       key(9, 3) + num(1, 5) + sub(2, "xy") + key(10, 5) + "abcd" + key(9, 4) + num(1, 1000) +
           channel(key(8, 3) + key(8, 4) + one_strobe +
                   sub(3, key(7, 3) + key(6, 3) + num(1, 2) + key(6, 4) + key(7, 4)))},
      {"a known message number sent as a group is skipped",
       key(3, 3) + num(1, 1) + key(3, 4) + num(1, 1000)},
      {"groups nested up to the depth limit", nested_groups(100)},
      {"groups nested past the depth limit", nested_groups(101)},
      {"groups in a channel up to the depth limit", channel(nested_groups(99))},
      {"groups in a channel past the depth limit", channel(nested_groups(100))},
      {"a group without its end", key(9, 3) + num(1, 5)},
      {"a group ended by another number", key(9, 3) + key(10, 4)},
      {"a group holding a malformed field", key(9, 3) + key(1, 0) + key(9, 4)},
      {"an end of group alone", num(1, 5) + key(9, 4)},
      {"an end of group alone in a channel", channel(one_strobe + key(9, 4))},
      // A length is a varint of at most five bytes, below 2^31.
      {"two-byte padded message length", key(3, 2) + padded(one_strobe.size(), 2) + one_strobe},
      {"five-byte padded message length", key(3, 2) + padded(one_strobe.size(), 5) + one_strobe},
      {"six-byte padded message length", key(3, 2) + padded(one_strobe.size(), 6) + one_strobe},
      {"ten-byte padded message length", key(3, 2) + padded(one_strobe.size(), 10) + one_strobe},
      {"five-byte padded name length", sub(5, key(4, 2) + padded(3, 5) + "abc")},
      {"six-byte padded name length", sub(5, key(4, 2) + padded(3, 6) + "abc")},
      {"six-byte padded packed length", sub(4, key(5, 2) + padded(2, 6) + varint(3) + varint(4))},
      {"seven-byte padded unknown field length", key(9, 2) + padded(2, 7) + "xy"},
      {"eight-byte padded length in a sample",
       channel(sub(3, key(2, 2) + padded(2, 8) + num(1, 4)))},
      {"fifth length byte past 31 bits", key(9, 2) + std::string("\x82\x80\x80\x80\x10xy", 7)},
      {"fifth length byte of 7", key(9, 2) + std::string("\x82\x80\x80\x80\x07xy", 7)},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    qds::DataResponse msg;
    // After a refusal the message may be partly filled, so its content is read only when this is
    // true.
    const bool generated = msg.ParseFromString(c.bytes);
    BlockReply reply;
    EXPECT_EQ(reply.parse(c.bytes), generated) << "whole";
    if (generated)
      expect_same(block_of(reply), expected_block(msg));
    const std::string_view all(c.bytes);
    // Both pieces are non-empty here; an empty or one-byte case has no such cut and is checked
    // whole only.
    for (size_t cut = 1; cut < all.size(); ++cut) {
      // The first cut that disagrees is reported and ends the case, which avoids one failure per
      // byte. The reader is the same for all cuts, so a refused parse must not affect the next
      // one.
      if (reply.parse({all.substr(0, cut), all.substr(cut)}) != generated) {
        ADD_FAILURE() << "cut at " << cut << " read as " << !generated;
        break;
      }
      if (generated)
        expect_same(block_of(reply), expected_block(msg));
    }
  }
}

}  // namespace
