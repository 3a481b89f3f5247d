#pragma once

// UTF-8 validation of texts that cross the wire as protobuf strings.

#include <string>
#include <string_view>

namespace quorvex_data_lib {

// U+FFFD, which stands for bytes that are not UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every byte that does not belong to a well-formed sequence replaced by U+FFFD; a
// valid text comes back unchanged.
std::string make_valid_utf8(std::string_view text);

}  // namespace quorvex_data_lib
