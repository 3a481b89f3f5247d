/*
 * Checks the key under which drawn tiles are cached: an MD5 digest over what a draw request holds
 * and points to. The digest class is checked first against known vectors, because the later
 * expected values are computed with it. A second writer then lays out the request's bytes field by
 * field, and its digest must equal the key's words. The remaining tests change one input at a time
 * on a fresh fixture and compare keys, so they need no knowledge of the layout.
 */
#include "data_draw/data_texture_hash.h"

#include "areas/area_draw.h"
#include "data_draw/draw_request.h"
#include "support/draw_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace data_draw {
namespace {

std::string hex(const std::array<uint8_t, 16>& bytes)
{
  std::string out;
  // Two hex digits and the terminator snprintf writes.
  char buf[3];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof(buf), "%02x", b);
    out += buf;
  }
  return out;
}

// The 80-digit text is longer than MD5's 64-byte block, so it also covers input that carries over
// into a second block; the other texts fit in one.
TEST(Md5, StandardVectors)
{
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) {
    Md5 md5;
    md5.add(text.data(), text.size());
    EXPECT_EQ(hex(md5.bytes()), digest) << text;
  }
}

// A request whose every pointer points into the fixture.
struct RequestFixture
{
  RequestFixture()
  {
    draw.delays_greater_below = true;
    draw.lines = {0, 100};
    draw.note_lines = {40};
    draw.positions = {{data::ChannelKey{1, 2}, 0, 100}};
    draw.delays = {{data::ChannelKey{1, 2}, 10, 60}};
    shifts[data::ChannelKey{1, 2}] = -30;
    processing.mode = 3;
    processing.threshold = 7;
    // The request holds addresses of this fixture's own members. A copied fixture would still
    // point into the one it was copied from, so tests build a new fixture or change one through a
    // reference.
    request.draw = &draw;
    request.params = &params;
    request.shifts = &shifts;
    request.visible = {data::ChannelKey{1, 2}, data::ChannelKey{0, 5}};
    request.processing = &processing;
    request.mm_start = 4096;
    request.mm_length = 1067;
    request.size = QSize(2048, 700);
    request.orientation = 1;
  }
  areas::Draw draw;
  DrawParameters params;
  shifts::Values shifts;
  data::ProcessingParam processing;
  DrawRequest request;
};

// The bytes the digest is documented to cover, in their order, built from the request's own
// fields: every integer as 4 little-endian bytes, nothing between them.
std::vector<uint8_t> DocumentedStream(const DrawRequest& r)
{
  std::vector<uint8_t> out;
  // Going through uint32_t makes the shifts well defined for negative values: the shift -30 is
  // 0xFFFFFFE2 and goes out as E2 FF FF FF.
  const auto put = [&out](int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
      out.push_back(static_cast<uint8_t>(u >> (8 * k)));
  };
  // rgba() packs a colour as 0xAARRGGBB, so its bytes go out blue, green, red, alpha: QColor(10,
  // 40, 70, 100) is 0x640A2846 and gives 46 28 0A 64.
  const auto put_colour = [&put](const QColor& c) { put(static_cast<int32_t>(c.rgba())); };
  // The band writes its own snapshot through this callback, so these bytes are taken as they come
  // and not rebuilt here. They come first in the stream.
  r.draw->update_hash([&out](const void* data, std::size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    out.insert(out.end(), b, b + size);
  });
  const DrawParameters& p = *r.params;
  for (const QColor& c :
       {p.background, p.lines, p.signal_forward, p.signal_backward, p.signal_cross})
    put_colour(c);
  // The factor goes in as the raw 8 bytes of the double, not as a rounded integer: 0.75 gives six
  // zero bytes, then E8 3F.
  uint8_t factor[8];
  std::memcpy(factor, &p.color_factor, 8);  // little-endian host
  out.insert(out.end(), factor, factor + 8);
  for (const QColor& c : {p.color_mm_mean, p.color_mm_mean_hot, p.color_mm_mean_disp,
                          p.color_mm_cscan_0, p.color_mm_cscan_1, p.color_mm_cscan_2,
                          p.color_mm_cscan_3, p.color_block_border, p.color_texture_border})
    put_colour(c);
  // The band has a delays_greater_below too; that one belongs to its snapshot, this one to the
  // drawing settings.
  for (int v : {p.ptsize_min, p.ptsize_max, p.mm_mode, p.mm_zero, p.mm_ampl, p.mm_disp,
                p.delays_greater_below, p.show_block_border, p.show_texture_border})
    put(v);
  // Each entry takes 12 bytes, with rail and number ahead of the shift, so the same shift on
  // another channel gives other bytes.
  for (const auto& [key, shift] : *r.shifts) {
    put(key.rail);
    put(key.num);
    put(shift);
  }
  for (const data::ChannelKey& key : r.visible) {
    put(key.rail);
    put(key.num);
  }
  // Width goes before height, so a tile of 2048 by 700 and one of 700 by 2048 differ.
  for (int v : {r.processing->mode, r.processing->threshold, r.mm_start, r.mm_length,
                r.size.width(), r.size.height(), r.orientation})
    put(v);
  return out;
}

// Reads the 16 digest bytes as four little-endian words, the form words() returns. For "abc" the
// digest starts 90 01 50 98, so the first word is 0x98500190.
std::array<uint32_t, 4> DigestWords(const std::vector<uint8_t>& bytes)
{
  Md5 md5;
  md5.add(bytes.data(), bytes.size());
  const auto digest = md5.bytes();
  std::array<uint32_t, 4> words{};
  // A uint8_t is promoted to int before shifting. The top byte needs the cast because 0x80 or more
  // shifted by 24 does not fit a signed int; the lower three do.
  for (int i = 0; i < 4; ++i)
    words[i] = digest[4 * i] | (digest[4 * i + 1] << 8) | (digest[4 * i + 2] << 16) |
               (static_cast<uint32_t>(digest[4 * i + 3]) << 24);
  return words;
}

TEST(DataTextureHash, DigestOfTheDocumentedByteStream)
{
  RequestFixture f;
  // Every field a value of its own, so that two fields fed in each other's place, or one left
  // out, give another digest.
  DrawParameters& p = f.params;
  QColor* colours[] = {&p.background,         &p.lines,
                       &p.signal_forward,     &p.signal_backward,
                       &p.signal_cross,       &p.color_mm_mean,
                       &p.color_mm_mean_hot,  &p.color_mm_mean_disp,
                       &p.color_mm_cscan_0,   &p.color_mm_cscan_1,
                       &p.color_mm_cscan_2,   &p.color_mm_cscan_3,
                       &p.color_block_border, &p.color_texture_border};
  // Red runs over 10..23, green over 40..53, blue over 70..83 and alpha over 100..113. The ranges
  // do not overlap, so swapped channels show up as well as swapped colours.
  for (int i = 0; i < 14; ++i)
    *colours[i] = QColor(10 + i, 40 + i, 70 + i, 100 + i);
  p.color_factor = 0.75;
  int* settings[] = {&p.ptsize_min,
                     &p.ptsize_max,
                     &p.mm_mode,
                     &p.mm_zero,
                     &p.mm_ampl,
                     &p.mm_disp,
                     &p.delays_greater_below,
                     &p.show_block_border,
                     &p.show_texture_border};
  // Gives 201..209, all different.
  for (int i = 0; i < 9; ++i)
    *settings[i] = 201 + i;
  f.shifts[data::ChannelKey{0, 7}] = 12;  // ahead of 1:2 in key order

  const std::vector<uint8_t> stream = DocumentedStream(f.request);
  // Band snapshot 48 bytes, 14 colours, the factor, 9 settings, 2 shift entries, 2 visible keys
  // and 7 integers of the request.
  EXPECT_EQ(stream.size(), 48u + 14 * 4 + 8 + 9 * 4 + 2 * 12 + 2 * 8 + 7 * 4);
  EXPECT_EQ(DataTextureHash(f.request).words(), DigestWords(stream));

  // An empty shift table and an empty visible key set feed no bytes at all.
  f.shifts.clear();
  f.request.visible.clear();
  // 216 bytes shrink to 176: with no count or separator written for either container, just the
  // entries' own 24 and 16 bytes go.
  EXPECT_EQ(DocumentedStream(f.request).size(), stream.size() - 2 * 12 - 2 * 8);
  EXPECT_EQ(DataTextureHash(f.request).words(), DigestWords(DocumentedStream(f.request)));
}

// The two fixtures live at different addresses, so equal keys show that the contents are hashed
// and not the pointers.
TEST(DataTextureHash, EqualContentsGiveEqualKeysThroughOtherPointers)
{
  RequestFixture a;
  RequestFixture b;
  EXPECT_EQ(DataTextureHash(a.request), DataTextureHash(b.request));
  EXPECT_NE(DataTextureHash(a.request), DataTextureHash());
}

TEST(DataTextureHash, EveryFieldChangesTheKey)
{
  using Change = std::function<void(RequestFixture&)>;
  std::vector<std::pair<std::string, Change>> changes = {
      {"band lines", [](RequestFixture& f) { f.draw.lines.push_back(200); }},
      {"band position", [](RequestFixture& f) { std::get<2>(f.draw.positions[0]) = 101; }},
      {"band delays", [](RequestFixture& f) { std::get<1>(f.draw.delays[0]) = 11; }},
      {"delays_greater_below", [](RequestFixture& f) { f.draw.delays_greater_below = false; }},
      {"shift value",
       [](RequestFixture& f) {
         f.shifts[data::ChannelKey{1, 2}] = -31;
       }},
      {"shift added",
       [](RequestFixture& f) {
         // A shift of 0 moves nothing, yet the entry itself is fed, so the key must change.
         f.shifts[data::ChannelKey{1, 3}] = 0;
       }},
      {"shift removed", [](RequestFixture& f) { f.shifts.clear(); }},
      {"visible key added",
       [](RequestFixture& f) {
         f.request.visible += data::ChannelKey{2, 2};
       }},
      {"visible key removed",
       [](RequestFixture& f) {
         f.request.visible -= data::ChannelKey{0, 5};
       }},
      {"processing mode", [](RequestFixture& f) { f.processing.mode = 2; }},
      {"processing threshold", [](RequestFixture& f) { f.processing.threshold = 8; }},
      {"mm_start", [](RequestFixture& f) { f.request.mm_start += 1067; }},
      {"mm_length", [](RequestFixture& f) { f.request.mm_length = 1066; }},
      {"width", [](RequestFixture& f) { f.request.size.setWidth(2047); }},
      {"height", [](RequestFixture& f) { f.request.size.setHeight(701); }},
      {"orientation", [](RequestFixture& f) { f.request.orientation = 0; }},
  };
  // Every drawing field, from the one list of them: a field added to the record is covered here
  // without a change to this test.
  for_each_draw_field([&](const char* key, auto member) {
    // The member pointer is captured by value because the change runs later, after this visitor
    // has returned.
    changes.emplace_back(std::string("DrawParameters::") + key, [member](RequestFixture& f) {
      f.params = test_support::with_other(f.params, member);
    });
  });

  RequestFixture base;
  const DataTextureHash reference(base.request);
  // Holds the reference first, then the key of each change so far, so that two different changes
  // giving the same key are caught too.
  std::vector<DataTextureHash> seen{reference};
  for (const auto& [name, change] : changes) {
    RequestFixture f;
    change(f);
    const DataTextureHash hash(f.request);
    EXPECT_NE(hash, reference) << name;
    for (const auto& other : seen) {
      // The front element is the reference, already compared above; it is told apart by its
      // address.
      if (&other != &seen.front()) {
        EXPECT_NE(hash, other) << name << " collides with another change";
      }
    }
    // Added after the inner loop, since growing the vector may move its elements and invalidate
    // that loop.
    seen.push_back(hash);
  }
}

TEST(DataTextureHash, KeysOrderByWordsAsUnsigned)
{
  RequestFixture a;
  RequestFixture b;
  b.request.mm_start = 0;
  const DataTextureHash x(a.request);
  const DataTextureHash y(b.request);
  // The keys differ, so exactly one of the two comparisons must hold.
  EXPECT_NE(x < y, y < x);
  EXPECT_EQ(x < y, x.words() < y.words());
  EXPECT_EQ(DataTextureHash().to_string(), "00000");
}

}  // namespace
}  // namespace data_draw
