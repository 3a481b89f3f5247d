/*
 * Reduces a tile request to four 32-bit words by feeding its parts to a running MD5 in a fixed
 * order. Md5 wraps the Boost digest and evens out its two result layouts, add_field picks the
 * bytes of a drawing setting by its type, and the DataTextureHash constructor drives both. The
 * order and width of the values decide the key, so changing either changes the keys.
 */
#include "data_draw/data_texture_hash.h"

#include "areas/area_draw.h"
#include "data_draw/draw_request.h"

#include <boost/uuid/detail/md5.hpp>
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace data_draw {

struct Md5::Impl
{
  boost::uuids::detail::md5 md5;
};

Md5::Md5() : m_impl(std::make_unique<Impl>()) {}

Md5::~Md5() = default;

void Md5::add(const void* data, std::size_t size)
{
  if (size)
    m_impl->md5.process_bytes(data, size);
}

void Md5::add_int(int32_t value)
{
  // Shifting an unsigned copy fixes the byte order whatever the machine's own: 258 is fed as 02 01
  // 00 00, and -1 as four ff bytes.
  const uint32_t u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                            static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  add(bytes, 4);
}

std::array<uint8_t, 16> Md5::bytes()
{
  boost::uuids::detail::md5::digest_type digest;
  // Taking the digest finishes the running state, so this comes once, after the last add.
  m_impl->md5.get_digest(digest);
  std::array<uint8_t, 16> out{};
  using Element = std::remove_extent_t<boost::uuids::detail::md5::digest_type>;
  // Both branches give the same 16 bytes; for k = 5 the second reads word 1 shifted right by 16,
  // its second-highest byte.
  if constexpr (sizeof(Element) == 1) {
    std::memcpy(out.data(), digest, 16);
  } else {
    // Older Boost hands out the digest as four words, each holding four digest bytes with the
    // first of them in the highest byte.
    for (int k = 0; k < 16; ++k)
      out[k] = static_cast<uint8_t>(digest[k / 4] >> (24 - 8 * (k % 4)));
  }
  return out;
}

namespace {

// The bytes of one drawing field: a colour as QColor::rgba and an int as 4 little-endian bytes,
// the double as its own 8 bytes, least significant first.
template <class T>
void add_field(Md5& md5, const T& value)
{
  if constexpr (std::is_same_v<T, QColor>) {
    md5.add_int(static_cast<int32_t>(value.rgba()));
  } else if constexpr (std::is_same_v<T, double>) {
    uint64_t bits = 0;
    // The exact bit pattern is hashed, so doubles that compare equal can still differ in the key,
    // as 0.0 and -0.0 do.
    std::memcpy(&bits, &value, 8);
    for (int k = 0; k < 8; ++k) {
      const uint8_t b = static_cast<uint8_t>(bits >> (8 * k));
      md5.add(&b, 1);
    }
  } else {
    static_assert(std::is_same_v<T, int>, "a new kind of drawing field needs its bytes here");
    md5.add_int(value);
  }
}

}  // namespace

DataTextureHash::DataTextureHash(const DrawRequest& request)
{
  Md5 md5;
  // The snapshot pushes its bytes through the callback into the same running digest as the fields
  // that follow.
  request.draw->update_hash([&md5](const void* data, std::size_t size) { md5.add(data, size); });

  const DrawParameters& params = *request.params;
  for_each_draw_field([&](const char*, auto member) { add_field(md5, params.*member); });

  for (const auto& [key, shift] : *request.shifts) {
    md5.add_int(key.rail);
    md5.add_int(key.num);
    md5.add_int(shift);
  }
  for (const auto& key : request.visible) {
    md5.add_int(key.rail);
    md5.add_int(key.num);
  }
  md5.add_int(request.processing->mode);
  md5.add_int(request.processing->threshold);
  md5.add_int(request.mm_start);
  md5.add_int(request.mm_length);
  md5.add_int(request.size.width());
  md5.add_int(request.size.height());
  md5.add_int(request.orientation);

  const auto bytes = md5.bytes();
  // The lowest byte comes first: 01 02 03 04 becomes 0x04030201.
  for (int i = 0; i < 4; ++i)
    m_words[i] = static_cast<uint32_t>(bytes[4 * i]) |
                 (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) |
                 (static_cast<uint32_t>(bytes[4 * i + 2]) << 16) |
                 (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
}

std::string DataTextureHash::to_string() const
{
  // Only the first word is padded, so the length varies: the words 1, 2, 3, 4 give "01234".
  return fmt::format("{:02x}{:x}{:x}{:x}", m_words[0], m_words[1], m_words[2], m_words[3]);
}

}  // namespace data_draw
