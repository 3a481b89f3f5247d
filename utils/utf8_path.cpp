/*
 * Converts paths to and from UTF-8 bytes by way of std::u8string.
 */
#include "utils/utf8_path.h"

namespace utils {

std::string to_utf8(const std::filesystem::path& path)
{
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(std::string_view utf8)
{
  // char8_t makes path read UTF-8; plain char would mean the native narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace utils
