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
  const uint32_t u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                            static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  add(bytes, 4);
}

std::array<uint8_t, 16> Md5::bytes()
{
  boost::uuids::detail::md5::digest_type digest;
  m_impl->md5.get_digest(digest);
  std::array<uint8_t, 16> out{};
  using Element = std::remove_extent_t<boost::uuids::detail::md5::digest_type>;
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

void add_color(Md5& md5, const QColor& color)
{
  md5.add_int(static_cast<int32_t>(color.rgba()));
}

}  // namespace

DataTextureHash::DataTextureHash(const DrawRequest& request)
{
  Md5 md5;
  request.draw->update_hash([&md5](const void* data, std::size_t size) { md5.add(data, size); });

  const DrawParameters& p = *request.params;
  for (const QColor* c :
       {&p.background, &p.lines, &p.signal_forward, &p.signal_backward, &p.signal_cross})
    add_color(md5, *c);
  uint64_t factor_bits = 0;
  std::memcpy(&factor_bits, &p.color_factor, 8);
  for (int k = 0; k < 8; ++k) {
    const uint8_t b = static_cast<uint8_t>(factor_bits >> (8 * k));
    md5.add(&b, 1);
  }
  for (const QColor* c : {&p.color_mm_mean, &p.color_mm_mean_hot, &p.color_mm_mean_disp,
                          &p.color_mm_cscan_0, &p.color_mm_cscan_1, &p.color_mm_cscan_2,
                          &p.color_mm_cscan_3, &p.color_block_border, &p.color_texture_border})
    add_color(md5, *c);
  for (int v : {p.ptsize_min, p.ptsize_max, p.mm_mode, p.mm_zero, p.mm_ampl, p.mm_disp,
                p.delays_greater_below, p.show_block_border, p.show_texture_border})
    md5.add_int(v);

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
  for (int i = 0; i < 4; ++i)
    m_words[i] = static_cast<uint32_t>(bytes[4 * i]) |
                 (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) |
                 (static_cast<uint32_t>(bytes[4 * i + 2]) << 16) |
                 (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
}

std::string DataTextureHash::to_string() const
{
  return fmt::format("{:02x}{:x}{:x}{:x}", m_words[0], m_words[1], m_words[2], m_words[3]);
}

}  // namespace data_draw
