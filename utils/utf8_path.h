#pragma once

// File paths as UTF-8 text, without Qt: the form the server's messages, the scripts and the
// settings give paths in. On Linux a path's native bytes are taken as they stand (they need not be
// UTF-8: a caller that must send well-formed text checks it); elsewhere they are converted.

#include <filesystem>
#include <string>
#include <string_view>

namespace utils {

// The path's bytes as UTF-8 text.
std::string to_utf8(const std::filesystem::path& path);
// The path that the UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view utf8);

}  // namespace utils
