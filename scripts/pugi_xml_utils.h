#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

// Small helpers over pugixml that turn its "absent" results into std::runtime_error with short
// texts, and read an XML file whole into a caller-owned buffer parsed in place.
//
// Ownership: parsing is in place, so the document's nodes and strings point into the buffer;
// the caller keeps the buffer alive as long as the document and anything read from it without
// copying. No state; any thread, on distinct buffers and documents.
namespace pugi_xml_utils {

// The first child element `name` of `parent`. Missing: throws "Can't find node [name]", or, when
// `optional`, returns the empty node.
pugi::xml_node get_node(pugi::xml_node& parent, const char* name, bool optional = false);
// The attribute `name` of `node`. Missing: throws "Can not find attribute [name]", or, when
// `optional`, returns the empty attribute.
pugi::xml_attribute get_attr(pugi::xml_node& node, const char* name, bool optional = false);
// The attribute's value as an int (0 for text without digits). Missing: the default, or throws
// "Can not find attribute [name]" when there is none. A present attribute always wins.
int get_attr_int(pugi::xml_node& node, const char* name, std::optional<int> def = std::nullopt);
// A copy of the attribute's text. Missing: the default, or throws as get_attr_int.
std::string get_attr_str(pugi::xml_node& node, const char* name,
                         std::optional<std::string> def = std::nullopt);

// Parses the buffer in place (full parsing, automatic encoding).
// Throws "XML parsed with errors: " + pugixml's description.
void parse_buffer(std::vector<char>& buffer, pugi::xml_document& doc);
// Reads the file into `buffer` (exactly its size) and parses it as parse_buffer does. Throws
// "File not exists: " + path, "File size error: " + path (0 bytes, or more than 1 MiB), the
// filesystem error of a size that cannot be queried, then the parse error.
void parse_file(const std::filesystem::path& path, std::vector<char>& buffer,
                pugi::xml_document& doc);

}  // namespace pugi_xml_utils
