/*
 * Checks how a file becomes a parsed pugixml document and how nodes and attributes are read back,
 * mainly at the limits and on failure. The fixture gives each test a temporary folder, a byte
 * buffer and a document, and successive parses within a test reuse the last two. Expected failures
 * are exceptions, and error_of turns their message into text that can be compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "scripts/pugi_xml_utils.h"
#include "support/error_of.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

using test_support::error_of;

class XmlUtils : public testing::Test
{
protected:
  std::filesystem::path write(const std::string& name, const std::string& text)
  {
    const auto path = folder.path() / name;
    test_support::write_file(path, text);
    return path;
  }
  // A well-formed document of exactly `size` bytes.
  std::filesystem::path sized(size_t size)
  {
    const std::string head = "<NOTEBOOK>", tail = "</NOTEBOOK>";
    // The two tags take 21 bytes, so a size of 1048576 leaves 1048555 fill characters. A size
    // below 21 would wrap the unsigned subtraction.
    return write("sized.xml", head + std::string(size - head.size() - tail.size(), 'x') + tail);
  }
  test_support::TempFolder folder;
  std::vector<char> buffer;
  pugi::xml_document doc;
};

TEST_F(XmlUtils, FileSizeBounds)
{
  const auto empty = write("empty.xml", "");
  EXPECT_EQ(error_of([&] { pugi_xml_utils::parse_file(empty, buffer, doc); }),
            "File size error: " + empty.string());

  // The buffer starts out larger than the file, so the size check after the parse shows that no
  // old bytes stay behind the new ones.
  buffer.assign(5000000, 'z');
  pugi_xml_utils::parse_file(sized(1048576), buffer, doc);
  EXPECT_EQ(buffer.size(), 1048576u);
  EXPECT_STREQ(doc.document_element().name(), "NOTEBOOK");

  const auto big = sized(1048577);
  EXPECT_EQ(error_of([&] { pugi_xml_utils::parse_file(big, buffer, doc); }),
            "File size error: " + big.string());

  // A single byte passes the size check and fails only in the parser, which is why the buffer
  // already holds it afterwards.
  const auto one = write("one.xml", "x");
  EXPECT_NE(error_of([&] {
              pugi_xml_utils::parse_file(one, buffer, doc);
            }).find("XML parsed with errors: "),
            std::string::npos);
  EXPECT_EQ(buffer.size(), 1u);
}

TEST_F(XmlUtils, MissingAndMalformedFiles)
{
  const auto missing = folder.path() / "missing.xml";
  EXPECT_EQ(error_of([&] { pugi_xml_utils::parse_file(missing, buffer, doc); }),
            "File not exists: " + missing.string());
  const auto bad = write("bad.xml", "<A><B></A>");
  EXPECT_EQ(error_of([&] { pugi_xml_utils::parse_file(bad, buffer, doc); }),
            "XML parsed with errors: Start-end tags mismatch");
  // A folder does exist, so it ends in a filesystem_error and not in the message for a missing
  // file.
  EXPECT_THROW(pugi_xml_utils::parse_file(folder.path(), buffer, doc),
               std::filesystem::filesystem_error);
  // Another root name parses; the name is the reader's business.
  pugi_xml_utils::parse_file(write("other.xml", "<OTHER/>"), buffer, doc);
  EXPECT_STREQ(doc.document_element().name(), "OTHER");
}

TEST_F(XmlUtils, NodesAndAttributes)
{
  std::vector<char> text;
  const std::string xml =
      "<ROOT><ITEM included=\"1\" empty=\"\" name=\"\xd0\x98\" bad=\"abc\"/><ITEM/></ROOT>";
  text.assign(xml.begin(), xml.end());
  pugi_xml_utils::parse_buffer(text, doc);
  pugi::xml_node root = doc.document_element();

  EXPECT_EQ(error_of([&] { pugi_xml_utils::get_node(root, "ACTIONS"); }),
            "Can't find node [ACTIONS]");
  // With true as the last argument a missing node comes back as a null handle, which tests as
  // false.
  EXPECT_FALSE(pugi_xml_utils::get_node(root, "ACTIONS", true));
  // Node handles point into doc, so doc must not be parsed again while they are in use.
  pugi::xml_node item = pugi_xml_utils::get_node(root, "ITEM");
  pugi::xml_node bare = item.next_sibling();

  EXPECT_EQ(pugi_xml_utils::get_attr_int(item, "included", 0), 1);
  EXPECT_EQ(pugi_xml_utils::get_attr_int(bare, "included", 0), 0);
  EXPECT_EQ(pugi_xml_utils::get_attr_int(bare, "included", 7), 7);
  // The default replaces only a missing attribute. One that is present but empty or not a number
  // gives 0, not 7.
  EXPECT_EQ(pugi_xml_utils::get_attr_int(item, "empty", 7), 0);
  EXPECT_EQ(pugi_xml_utils::get_attr_int(item, "bad", 7), 0);
  EXPECT_EQ(error_of([&] { pugi_xml_utils::get_attr_int(bare, "included"); }),
            "Can not find attribute [included]");

  EXPECT_EQ(pugi_xml_utils::get_attr_str(item, "name"), "\xd0\x98");
  EXPECT_EQ(pugi_xml_utils::get_attr_str(item, "empty", std::string("d")), "");
  EXPECT_EQ(pugi_xml_utils::get_attr_str(bare, "name", std::string("d")), "d");
  EXPECT_EQ(error_of([&] { pugi_xml_utils::get_attr_str(bare, "name"); }),
            "Can not find attribute [name]");

  // An attribute with an empty value still counts as present.
  EXPECT_TRUE(pugi_xml_utils::get_attr(item, "empty"));
  EXPECT_FALSE(pugi_xml_utils::get_attr(bare, "empty", true));
  EXPECT_EQ(error_of([&] { pugi_xml_utils::get_attr(bare, "empty"); }),
            "Can not find attribute [empty]");
}

}  // namespace
