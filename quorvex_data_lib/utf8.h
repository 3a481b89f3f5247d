#pragma once

// UTF-8 validation of texts that cross the wire as protobuf strings.

#include <string_view>

namespace quorvex_data_lib {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace quorvex_data_lib
