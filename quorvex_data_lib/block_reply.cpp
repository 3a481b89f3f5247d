#include "quorvex_data_lib/block_reply.h"

#include "proto/quorvex_data_server.pb.h"
#include "quorvex_data_lib/utf8.h"
#include "quorvex_data_lib/value_limits.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace quorvex_data_lib {

// The fields of one message's bytes, one at a time, by the rules of the protobuf wire format.
class BlockReply::Reader
{
public:
  enum Wire : uint32_t
  {
    varint = 0,
    fixed64 = 1,
    delimited = 2,
    start_group = 3,
    end_group = 4,
    fixed32 = 5,
  };

  // Two pointers, so that a reader is passed in registers: a message's depth, which only an
  // unknown group needs, is the caller's to tell (see `skip`).
  explicit Reader(std::string_view bytes)
      : m_at(reinterpret_cast<const uint8_t*>(bytes.data())), m_end(m_at + bytes.size())
  {}

  bool done() const { return m_at == m_end; }
  size_t left() const { return static_cast<size_t>(m_end - m_at); }

  // The length of a length-delimited value that may reach past these bytes; false when it is
  // more than `limit`.
  bool length(size_t& out, size_t limit)
  {
    uint64_t n = 0;
    if (!read_length(n) || n > limit)
      return false;
    out = static_cast<size_t>(n);
    return true;
  }

  // The next field's number and wire type; false at a malformed tag (field number 0 included).
  // A tag is a varint of at most five bytes whose bits past the 32nd are dropped: the generated
  // parser refuses a longer one, however many of its bytes are only padding.
  bool tag(uint32_t& number, uint32_t& wire)
  {
    uint32_t value = 0;
    if (m_at != m_end && *m_at < 0x80)
      value = *m_at++;
    else if (!read_long_varint<uint32_t, 5>(value))
      return false;
    if ((value >> 3) == 0)
      return false;
    number = value >> 3;
    wire = value & 7;
    return true;
  }

  // An int32 (or the low half of a longer varint, as the generated parser keeps it).
  bool int32(int32_t& out)
  {
    uint64_t value = 0;
    if (!read_varint(value))
      return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
  }

  bool sint32(int32_t& out)
  {
    uint64_t value = 0;
    if (!read_varint(value))
      return false;
    const uint32_t n = static_cast<uint32_t>(value);
    out = static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1));
    return true;
  }

  bool bytes(std::string_view& out)
  {
    uint64_t length = 0;
    if (!read_length(length) || length > static_cast<uint64_t>(m_end - m_at))
      return false;
    out = std::string_view(reinterpret_cast<const char*>(m_at), static_cast<size_t>(length));
    m_at += length;
    return true;
  }

  // Skips the value of field `number` that is not read, in a message that lies in `depth`
  // messages and groups (the reply itself at 0). A group is skipped to the end of group of its
  // number, the fields between checked as the generated parser checks an unknown group's; an
  // end of group met here is one that no group opened.
  bool skip(uint32_t number, uint32_t wire, int depth)
  {
    uint64_t value = 0;
    std::string_view text;
    switch (wire) {
    case varint:
      return read_varint(value);
    case fixed64:
      return advance(8);
    case delimited:
      return bytes(text);
    case start_group:
      return skip_group(number, depth + 1);
    case fixed32:
      return advance(4);
    default:
      return false;
    }
  }

private:
  // The generated parser's default recursion limit, which its messages and groups share.
  static constexpr int kMaxDepth = 100;
  // The largest size the generated parser takes: INT_MAX less the 16 bytes it may read past the
  // end of a buffer.
  static constexpr uint64_t kMaxLength = 0x7fffffff - 16;

  // Out of line: skip stays small enough to inline into every message's loop.
  [[gnu::noinline]] bool skip_group(uint32_t number, int depth)
  {
    if (depth > kMaxDepth)
      return false;
    uint32_t n = 0;
    uint32_t w = 0;
    for (;;) {
      if (!tag(n, w))
        return false;
      if (w == end_group)
        break;
      if (!skip(n, w, depth))
        return false;
    }
    return n == number;
  }

  bool advance(size_t n)
  {
    if (static_cast<size_t>(m_end - m_at) < n)
      return false;
    m_at += n;
    return true;
  }

  // At most ten bytes; the bits past the 64th are dropped, as the generated parser drops them.
  bool read_varint(uint64_t& out)
  {
    if (m_at != m_end && *m_at < 0x80) {
      out = *m_at++;
      return true;
    }
    return read_long_varint<uint64_t, 10>(out);
  }

  // A length is read as the generated parser reads a size: a varint of at most five bytes (a
  // longer one is refused, however many of its bytes are only padding) whose value stays
  // `kMaxLength` or less, so that a fifth byte of 8 or more is refused, not cut to 32 bits.
  bool read_length(uint64_t& out)
  {
    if (m_at != m_end && *m_at < 0x80) {
      out = *m_at++;
      return true;
    }
    return read_long_varint<uint64_t, 5>(out) && out <= kMaxLength;
  }

  // A varint of at most `MaxBytes` bytes whose bits past those of T are dropped.
  template <class T, int MaxBytes>
  bool read_long_varint(T& out)
  {
    T result = 0;
    for (int shift = 0; shift < 7 * MaxBytes; shift += 7) {
      if (m_at == m_end)
        return false;
      const uint8_t byte = *m_at++;
      result |= static_cast<T>(byte & 0x7f) << shift;
      if (byte < 0x80) {
        out = result;
        return true;
      }
    }
    return false;
  }

  const uint8_t* m_at;
  const uint8_t* m_end;
};

namespace {

// The field numbers come from the generated messages: a renumbered field is read at its new
// number, and one removed or renamed (or two given one number) stops the build, instead of
// being read as another.
using Reply = quorvex_data_server::DataResponse;
using SecondMarkMsg = Reply::SecondMark;
using UltrasoundMsg = Reply::Ultrasound;
using StrobeMsg = UltrasoundMsg::Strobe;
using SampleMsg = StrobeMsg::Sample;
using GroundMsg = UltrasoundMsg::Ground;
using AcousticMsg = UltrasoundMsg::Acoustic;
using MagneticMsg = Reply::Multimagnetic;
using HwsMsg = Reply::HWSValue;

// One message's fields: `field` reads a field it knows (and returns whether it was well formed),
// or returns `unknown` for one it does not (a known number of the wrong wire type included),
// which is then skipped.
enum class Field
{
  bad,
  read,
  unknown,
};

// How deep each message of a reply lies, for the depth limit of the unknown groups in it.
enum Depth : int
{
  kReplyDepth = 0,
  kChannelDepth = 1,  // an ultrasound or multimagnetic channel, an HWS value, the second mark
  kStrobeDepth = 2,   // a strobe, a ground or acoustic item
  kSampleDepth = 3,
};

template <class Reader, class Read>
bool read_fields(Reader& in, int depth, Read&& field)
{
  uint32_t number = 0;
  uint32_t wire = 0;
  while (!in.done()) {
    if (!in.tag(number, wire))
      return false;
    const Field f = field(number, wire);
    if (f == Field::bad || (f == Field::unknown && !in.skip(number, wire, depth)))
      return false;
  }
  return true;
}

template <class Reader>
Field int32_field(Reader& in, uint32_t wire, int32_t& out)
{
  if (wire != Reader::varint)
    return Field::unknown;
  return in.int32(out) ? Field::read : Field::bad;
}

template <class Reader>
Field message_field(Reader& in, uint32_t wire, std::string_view& out)
{
  if (wire != Reader::delimited)
    return Field::unknown;
  return in.bytes(out) ? Field::read : Field::bad;
}

// A nested message: `read` gets a reader of its bytes and says whether they were well formed.
template <class Reader, class Read>
Field nested_field(Reader& in, uint32_t wire, Read&& read)
{
  std::string_view bytes;
  const Field f = message_field(in, wire, bytes);
  if (f != Field::read)
    return f;
  return read(Reader(bytes)) ? Field::read : Field::bad;
}

uint32_t count_of(size_t size)
{
  return static_cast<uint32_t>(size);
}

}  // namespace

void BlockReply::clear()
{
  m_start_mm = 0;
  m_has_second_mark = false;
  m_second_mark = SecondMark{0, 0};
  m_ultrasound.clear();
  m_strobes.clear();
  m_samples.clear();
  m_ground.clear();
  m_acoustic.clear();
  m_magnetic.clear();
  m_magnetic_data.clear();
  m_hws.clear();
}

bool BlockReply::parse(std::string_view bytes)
{
  clear();
  const bool ok = parse_fields(bytes);
  if (!ok)
    clear();
  return ok;
}

bool BlockReply::parse(const std::vector<std::string_view>& pieces)
{
  if (pieces.size() == 1)
    return parse(pieces.front());
  clear();
  size_t piece = 0;
  size_t at = 0;  // in pieces[piece]
  size_t left = 0;
  for (const std::string_view p : pieces)
    left += p.size();
  // Copies the next `n` bytes (n <= left) into `out`, across pieces, without moving on.
  auto copy_next = [&](size_t n, char* out) {
    for (size_t p = piece, a = at; n > 0; ++p, a = 0) {
      const size_t take = std::min(n, pieces[p].size() - a);
      std::copy_n(pieces[p].data() + a, take, out);
      out += take;
      n -= take;
    }
  };
  auto move_on = [&](size_t n) {
    left -= n;
    while (n > 0 || (piece < pieces.size() && at == pieces[piece].size())) {
      if (at == pieces[piece].size()) {
        ++piece;
        at = 0;
        continue;
      }
      const size_t take = std::min(n, pieces[piece].size() - at);
      at += take;
      n -= take;
    }
  };
  move_on(0);
  bool ok = true;
  while (ok && left > 0) {
    // A field's tag and length (or whole value, when it is neither length-delimited nor a
    // group) take at most 20 bytes.
    char head[20];
    const size_t head_size = std::min<size_t>(left, sizeof head);
    copy_next(head_size, head);
    Reader in(std::string_view(head, head_size));
    uint32_t number = 0;
    uint32_t wire = 0;
    size_t payload = 0;
    if (!in.tag(number, wire)) {
      ok = false;
      break;
    }
    if (wire == Reader::start_group) {
      // Only reading a group finds its end: the rest of the reply is copied and read at once.
      m_stitched.resize(left);
      copy_next(left, m_stitched.data());
      ok = parse_fields(m_stitched);
      break;
    }
    if (wire == Reader::delimited ? !in.length(payload, left)
                                  : !in.skip(number, wire, kReplyDepth)) {
      ok = false;
      break;
    }
    const size_t size = head_size - in.left() + payload;
    if (size > left) {
      ok = false;
      break;
    }
    std::string_view field;
    if (pieces[piece].size() - at >= size) {
      field = pieces[piece].substr(at, size);
    } else {
      m_stitched.resize(size);
      copy_next(size, m_stitched.data());
      field = m_stitched;
    }
    ok = parse_fields(field);
    move_on(size);
  }
  if (!ok)
    clear();
  return ok;
}

bool BlockReply::parse_fields(std::string_view bytes)
{
  Reader in(bytes);
  const bool ok = read_fields(in, kReplyDepth, [&](uint32_t number, uint32_t wire) {
    switch (number) {
    case Reply::kStartMmFieldNumber:
      return int32_field(in, wire, m_start_mm);
    case Reply::kSecondMarkFieldNumber:
      return nested_field(in, wire, [&](Reader mark) {
        m_has_second_mark = true;
        return read_fields(mark, kChannelDepth, [&](uint32_t n, uint32_t w) {
          if (n == SecondMarkMsg::kSecFieldNumber)
            return int32_field(mark, w, m_second_mark.sec);
          if (n == SecondMarkMsg::kMksFieldNumber)
            return int32_field(mark, w, m_second_mark.mks);
          return Field::unknown;
        });
      });
    case Reply::kUltrasoundFieldNumber:
      return nested_field(in, wire, [&](Reader sub) { return parse_ultrasound(sub); });
    case Reply::kMultimagneticFieldNumber:
      return nested_field(in, wire, [&](Reader sub) { return parse_multimagnetic(sub); });
    case Reply::kHwsFieldNumber:
      return nested_field(in, wire, [&](Reader sub) { return parse_hws(sub); });
    default:
      return Field::unknown;
    }
  });
  return ok;
}

bool BlockReply::parse_ultrasound(Reader in)
{
  UltrasoundChannel ch;
  ch.strobes_first = count_of(m_strobes.size());
  ch.ground_first = count_of(m_ground.size());
  ch.acoustic_first = count_of(m_acoustic.size());
  const bool ok = read_fields(in, kChannelDepth, [&](uint32_t number, uint32_t wire) {
    switch (number) {
    case UltrasoundMsg::kRailFieldNumber:
      return int32_field(in, wire, ch.rail);
    case UltrasoundMsg::kChNumFieldNumber:
      return int32_field(in, wire, ch.ch_num);
    case UltrasoundMsg::kStrobesFieldNumber:
      return nested_field(in, wire, [&](Reader strobe) { return parse_strobe(strobe); });
    case UltrasoundMsg::kGroundFieldNumber:
      return nested_field(in, wire, [&](Reader item) {
        Ground& g = m_ground.emplace_back();
        return read_fields(item, kStrobeDepth, [&](uint32_t n, uint32_t w) {
          switch (n) {
          case GroundMsg::kStartFieldNumber:
            return int32_field(item, w, g.start);
          case GroundMsg::kEndFieldNumber:
            return int32_field(item, w, g.end);
          case GroundMsg::kAmplFieldNumber:
            return int32_field(item, w, g.ampl);
          case GroundMsg::kDelayFieldNumber:
            return int32_field(item, w, g.delay);
          default:
            return Field::unknown;
          }
        });
      });
    case UltrasoundMsg::kAcousticFieldNumber:
      return nested_field(in, wire, [&](Reader item) {
        Acoustic& a = m_acoustic.emplace_back();
        return read_fields(item, kStrobeDepth, [&](uint32_t n, uint32_t w) {
          if (n == AcousticMsg::kStartFieldNumber)
            return int32_field(item, w, a.start);
          if (n == AcousticMsg::kEndFieldNumber)
            return int32_field(item, w, a.end);
          return Field::unknown;
        });
      });
    default:
      return Field::unknown;
    }
  });
  ch.strobes_end = count_of(m_strobes.size());
  ch.ground_end = count_of(m_ground.size());
  ch.acoustic_end = count_of(m_acoustic.size());
  m_ultrasound.push_back(ch);
  return ok;
}

bool BlockReply::parse_strobe(Reader in)
{
  Strobe strobe;
  strobe.first = count_of(m_samples.size());
  const bool ok = read_fields(in, kStrobeDepth, [&](uint32_t number, uint32_t wire) {
    if (number == StrobeMsg::kOffsetFieldNumber) {
      if (wire != Reader::varint)
        return Field::unknown;
      return in.sint32(strobe.offset) ? Field::read : Field::bad;
    }
    if (number != StrobeMsg::kSamplesFieldNumber)
      return Field::unknown;
    return nested_field(in, wire, [&](Reader item) {
      Sample& s = m_samples.emplace_back();
      return read_fields(item, kSampleDepth, [&](uint32_t n, uint32_t w) {
        if (n == SampleMsg::kDelayFieldNumber)
          return int32_field(item, w, s.delay);
        if (n == SampleMsg::kAmplFieldNumber)
          return int32_field(item, w, s.ampl);
        return Field::unknown;
      });
    });
  });
  strobe.end = count_of(m_samples.size());
  m_strobes.push_back(strobe);
  return ok;
}

bool BlockReply::parse_multimagnetic(Reader in)
{
  MagneticChannel ch;
  ch.data_first = count_of(m_magnetic_data.size());
  const bool ok = read_fields(in, kChannelDepth, [&](uint32_t number, uint32_t wire) {
    switch (number) {
    case MagneticMsg::kRailFieldNumber:
      return int32_field(in, wire, ch.rail);
    case MagneticMsg::kChNumFieldNumber:
      return int32_field(in, wire, ch.ch_num);
    case MagneticMsg::kBytePerSampleFieldNumber:
      return int32_field(in, wire, ch.byte_per_sample);
    case MagneticMsg::kStepMmFieldNumber:
      return int32_field(in, wire, ch.step_mm);
    case MagneticMsg::kDataFieldNumber: {
      if (wire == Reader::varint)
        return in.int32(m_magnetic_data.emplace_back()) ? Field::read : Field::bad;
      std::string_view packed;
      const Field f = message_field(in, wire, packed);
      if (f != Field::read)
        return f;
      Reader values(packed);
      while (!values.done())
        if (!values.int32(m_magnetic_data.emplace_back()))
          return Field::bad;
      return Field::read;
    }
    default:
      return Field::unknown;
    }
  });
  ch.data_end = count_of(m_magnetic_data.size());
  m_magnetic.push_back(ch);
  return ok;
}

bool BlockReply::parse_hws(Reader in)
{
  Hws& h = m_hws.emplace_back();
  return read_fields(in, kChannelDepth, [&](uint32_t number, uint32_t wire) {
    switch (number) {
    case HwsMsg::kRailFieldNumber:
      return int32_field(in, wire, h.rail);
    case HwsMsg::kNumFieldNumber:
      return int32_field(in, wire, h.num);
    case HwsMsg::kValueFieldNumber:
      return int32_field(in, wire, h.value);
    case HwsMsg::kNameFieldNumber: {
      std::string_view name;
      const Field f = message_field(in, wire, name);
      if (f != Field::read)
        return f;
      // A proto3 string must be UTF-8: the generated parser refuses the whole reply otherwise.
      if (!is_valid_utf8(name))
        return Field::bad;
      h.name.assign(name);
      return Field::read;
    }
    default:
      return Field::unknown;
    }
  });
}

namespace {

// Runs `fill` for one channel. Without `left_out` a refused value is thrown on; with it, each
// channel being a message of its own, the refusal is named there and says nothing about the
// other channels: false, for the caller to drop this one.
template <class Fill>
bool fill_or_leave_out(const char* kind, int32_t rail, int32_t num,
                       std::vector<std::string>* left_out, Fill&& fill)
{
  if (!left_out) {
    fill();
    return true;
  }
  try {
    fill();
    return true;
  } catch (const std::out_of_range& e) {
    left_out->push_back(fmt::format("{} channel {}/{} left out: {}", kind, rail, num, e.what()));
    return false;
  }
}

}  // namespace

void BlockReply::fetch_ultrasound(Ultrasound& ultrasound, int start_mm,
                                  std::vector<std::string>* left_out) const
{
  ultrasound.channels.clear();
  ultrasound.channels.reserve(m_ultrasound.size());
  for (const UltrasoundChannel& src : m_ultrasound) {
    auto& ch = ultrasound.channels.emplace_back();
    if (!fill_or_leave_out("ultrasound", src.rail, src.ch_num, left_out,
                           [&] { fill_channel(src, start_mm, ch); }) ||
        (ch.samples.empty() && ch.acoustic.empty() && ch.ground.empty()))
      ultrasound.channels.pop_back();
  }
}

void BlockReply::fill_channel(const UltrasoundChannel& src, int start_mm,
                              Ultrasound::Channel& ch) const
{
  ch.ch_num = src.ch_num;
  ch.rail = src.rail;

  size_t sample_count = 0;
  for (uint32_t i = src.strobes_first; i < src.strobes_end; ++i)
    sample_count += m_strobes[i].end - m_strobes[i].first;
  ch.samples.reserve(sample_count);
  for (uint32_t i = src.strobes_first; i < src.strobes_end; ++i) {
    const Strobe& strobe = m_strobes[i];
    if (strobe.first == strobe.end)
      continue;
    const int32_t coord = absolute_coord(start_mm, strobe.offset, "src_sig.offset");
    for (uint32_t k = strobe.first; k < strobe.end; ++k) {
      const Sample& s = m_samples[k];
      Ultrasound::Sample out;
      out.coord = coord;
      out.ampl = checked_int16(s.ampl, "src_sig.ampl");
      out.delay = checked_int16(s.delay, "src_sig.delay");
      ch.samples.push_back(out);
    }
  }

  ch.acoustic.reserve(src.acoustic_end - src.acoustic_first);
  for (uint32_t i = src.acoustic_first; i < src.acoustic_end; ++i) {
    const int32_t start = absolute_coord(start_mm, m_acoustic[i].start, "src_ac.start");
    const int32_t end = absolute_coord(start_mm, m_acoustic[i].end, "src_ac.end");
    ch.acoustic.push_back({start, end});
  }

  ch.ground.reserve(src.ground_end - src.ground_first);
  for (uint32_t i = src.ground_first; i < src.ground_end; ++i) {
    const Ground& g = m_ground[i];
    Ultrasound::Ground out;
    out.ampl = checked_int16(g.ampl, "src_gr.ampl");
    out.delay = checked_int16(g.delay, "src_gr.delay");
    out.start = absolute_coord(start_mm, g.start, "src_gr.start");
    out.end = absolute_coord(start_mm, g.end, "src_gr.end");
    ch.ground.push_back(out);
  }
}

void BlockReply::fetch_magnatic(Multimagnetic& multimagnetic,
                                std::vector<std::string>* left_out) const
{
  multimagnetic.channels.clear();
  multimagnetic.channels.reserve(m_magnetic.size());
  for (const MagneticChannel& src : m_magnetic) {
    auto& ch = multimagnetic.channels.emplace_back();
    if (!fill_or_leave_out("multimagnetic", src.rail, src.ch_num, left_out,
                           [&] { fill_channel(src, ch); }))
      multimagnetic.channels.pop_back();
  }
}

void BlockReply::fill_channel(const MagneticChannel& src, Multimagnetic::Channel& ch) const
{
  ch.ch_num = src.ch_num;
  ch.rail = src.rail;
  ch.byte_per_sample = src.byte_per_sample;
  ch.step_mm = checked_int16(src.step_mm, "step_mm");
  const uint32_t count = src.data_end - src.data_first;
  // Sample i lies at the block start plus i steps: the last one must stay inside int32.
  if (count > 0)
    absolute_coord(m_start_mm, int64_t{count - 1} * ch.step_mm, "mm.coord");
  ch.data.assign(m_magnetic_data.begin() + src.data_first, m_magnetic_data.begin() + src.data_end);
}

void BlockReply::convert_block(DataBlock& block, std::vector<std::string>& left_out) const
{
  block.start_mm = m_start_mm;
  fetch_ultrasound(block.ultrasound, m_start_mm, &left_out);
  fetch_magnatic(block.multimagnetic, &left_out);
  fetch_sec_mark(block.second_mark);
  fetch_hws(block.hws);
}

void BlockReply::fetch_sec_mark(SecondMark& mark) const
{
  mark = m_has_second_mark ? m_second_mark : SecondMark{0, 0};
}

void BlockReply::fetch_hws(BlockHWS& hws) const
{
  hws.items.reserve(hws.items.size() + m_hws.size());
  for (const Hws& v : m_hws)
    hws.items.push_back({v.rail, v.num, v.value, v.name});
}

void BlockReply::convert(Ultrasound* ultrasound, Multimagnetic* multimagnetic,
                         SecondMark* second_mark, int* block_start, BlockHWS* hws) const
{
  if (block_start)
    *block_start = m_start_mm;
  if (ultrasound)
    fetch_ultrasound(*ultrasound, m_start_mm);
  if (multimagnetic)
    fetch_magnatic(*multimagnetic);
  if (second_mark)
    fetch_sec_mark(*second_mark);
  if (hws)
    fetch_hws(*hws);
}

}  // namespace quorvex_data_lib
