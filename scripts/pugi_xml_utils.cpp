/*
 * Wraps pugixml lookups so that a missing required node or attribute becomes an exception, and
 * loads small XML files. parse_file checks the size, fills the caller's buffer and passes that
 * same buffer to parse_buffer, which leaves the document pointing into it.
 */
#include "scripts/pugi_xml_utils.h"

#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "utils/utf8_path.h"

namespace pugi_xml_utils {
namespace {

// The largest accepted size in bytes, 1048576.
constexpr std::uintmax_t kMaxFileSize = 0x100000;

void read_binary_file(const std::filesystem::path& path, std::vector<char>& buffer)
{
  const auto type = std::filesystem::status(path).type();
  if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none)
    throw std::runtime_error("File not exists: " + utils::to_utf8(path));
  const std::uintmax_t size = std::filesystem::file_size(path);
  // A file of 1048576 bytes gives 1048575 and passes; one byte more gives 1048576 and is refused.
  if (size - 1 >= kMaxFileSize)  // wraps for 0, so an empty file is refused too
    throw std::runtime_error("File size error: " + utils::to_utf8(path));
  // Replaces what the buffer held, so a document parsed from it earlier must no longer be used.
  buffer.assign(static_cast<size_t>(size), 0);
  std::ifstream in(path, std::ios::in | std::ios::binary);
  in.read(buffer.data(), static_cast<std::streamsize>(size));
}

}  // namespace

pugi::xml_node get_node(pugi::xml_node& parent, const char* name, bool optional)
{
  pugi::xml_node node = parent.child(name);
  if (!node && !optional)
    throw std::runtime_error(fmt::format("Can't find node [{}]", name));
  return node;
}

pugi::xml_attribute get_attr(pugi::xml_node& node, const char* name, bool optional)
{
  pugi::xml_attribute attr = node.attribute(name);
  if (!attr && !optional)
    throw std::runtime_error(fmt::format("Can not find attribute [{}]", name));
  return attr;
}

int get_attr_int(pugi::xml_node& node, const char* name, std::optional<int> def)
{
  pugi::xml_attribute attr = node.attribute(name);
  if (attr)
    return attr.as_int(0);
  // Tests whether a default was given, not its value, so a default of 0 counts. It is reached only
  // without the attribute: text "abc" gives 0 even with a default of 5.
  if (def)
    return *def;
  throw std::runtime_error(fmt::format("Can not find attribute [{}]", name));
}

std::string get_attr_str(pugi::xml_node& node, const char* name, std::optional<std::string> def)
{
  pugi::xml_attribute attr = node.attribute(name);
  // An attribute that is present but empty returns "", not the default.
  if (attr)
    return attr.as_string("");
  if (def)
    return *def;
  throw std::runtime_error(fmt::format("Can not find attribute [{}]", name));
}

void parse_buffer(std::vector<char>& buffer, pugi::xml_document& doc)
{
  // pugixml writes into the buffer while parsing, so its bytes are no longer the file's text
  // afterwards.
  const pugi::xml_parse_result result =
      doc.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_full, pugi::encoding_auto);
  if (!result)
    throw std::runtime_error(fmt::format("XML parsed with errors: {}", result.description()));
}

void parse_file(const std::filesystem::path& path, std::vector<char>& buffer,
                pugi::xml_document& doc)
{
  read_binary_file(path, buffer);
  parse_buffer(buffer, doc);
}

}  // namespace pugi_xml_utils
