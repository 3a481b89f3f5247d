#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace data_draw {

struct DrawRequest;

// The 128-bit MD5 digest of a tile request, the key of the tile cache. Word i is bytes 4i..4i+3
// of the standard MD5 digest read as a little-endian number. Keys order by the four words as
// unsigned numbers, word 0 first. The default value is all zero.
//
// The digest covers, in this order, every integer as 4 little-endian bytes: the band snapshot's
// own bytes (areas::Draw::update_hash); every field of DrawParameters in the order of kDrawFields
// (a colour as QColor::rgba, color_factor as the 8 bytes of the double); every shift entry
// (rail, num, shift); every visible key (rail, num); processing mode and threshold; mm_start,
// mm_length; width, height; orientation. Nothing of the recording's data enters it.
class DataTextureHash
{
public:
  DataTextureHash() = default;
  // Every pointer of the request must be set.
  explicit DataTextureHash(const DrawRequest& request);

  const std::array<uint32_t, 4>& words() const { return m_words; }
  // The words in lower-case hexadecimal, the first zero-filled to two digits at least.
  std::string to_string() const;

  bool operator<(const DataTextureHash& other) const { return m_words < other.m_words; }
  bool operator==(const DataTextureHash& other) const { return m_words == other.m_words; }
  bool operator!=(const DataTextureHash& other) const { return m_words != other.m_words; }

private:
  std::array<uint32_t, 4> m_words{0, 0, 0, 0};
};

// The running MD5 that DataTextureHash feeds; exposed for the tests of the byte stream.
class Md5
{
public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void add(const void* data, std::size_t size);
  void add_int(int32_t value);
  // The digest as the standard 16 bytes.
  std::array<uint8_t, 16> bytes();

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace data_draw
