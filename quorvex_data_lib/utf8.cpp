/*
 * Walks a text one UTF-8 sequence at a time. Both public functions advance by what sequence_length
 * returns and differ only at 0: validation stops there, while repair writes a replacement and
 * steps on by one byte. The helper reads its first byte unchecked, so callers must keep p before
 * end.
 */
#include "quorvex_data_lib/utf8.h"

#include <cstdint>

namespace quorvex_data_lib {

namespace {

// The length of the well-formed UTF-8 sequence at `p`; 0 when the bytes there are not one.
size_t sequence_length(const uint8_t* p, const uint8_t* end)
{
  const uint8_t c = *p;
  if (c < 0x80)
    return 1;
  int extra = 0;
  uint32_t cp = 0;
  // The smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  uint32_t min = 0;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Keeps the loop below from reading past the end of a truncated sequence.
  if (end - p <= extra)
    return 0;
  for (int i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return static_cast<size_t>(extra) + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text)
{
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const size_t length = sequence_length(p, end);
    if (length == 0)
      return false;
    p += length;
  }
  return true;
}

std::string make_valid_utf8(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const size_t length = sequence_length(p, end);
    if (length == 0) {
      out += kReplacementCharacter;
      // A single byte is skipped, so a truncated E2 80 at the end becomes two replacement
      // characters.
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
  return out;
}

}  // namespace quorvex_data_lib
