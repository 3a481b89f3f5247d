// The conversions between UTF-8 bytes, QString and file paths, the one home of them all.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QFile>

#include "utils/text_conversion.h"
#include "utils/utf8_path.h"

namespace {

using utils::from_utf8;
using utils::path_from_utf8;
using utils::to_argument;
using utils::to_generic_qstring;
using utils::to_path;
using utils::to_qstring;
using utils::to_utf8;

// "Путь/ящик €" in UTF-8: two- and three-byte sequences.
const std::string kCyrillic =
    "\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C/\xD1\x8F\xD1\x89\xD0\xB8\xD0\xBA \xE2\x82\xAC";

TEST(TextConversion, UnicodeTextsGoBothWaysUnchanged)
{
  for (const std::string& text : {std::string(), std::string("plain ASCII"), kCyrillic,
                                  std::string("\xF0\x9F\x98\x80"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(text);
    const QString q = from_utf8(text);
    EXPECT_EQ(to_utf8(q), text);
    EXPECT_EQ(to_utf8(to_path(q)), text);
    EXPECT_EQ(to_qstring(path_from_utf8(text)), q);
    EXPECT_EQ(path_from_utf8(text), to_path(q));
  }
  EXPECT_EQ(from_utf8(kCyrillic), QString::fromUtf8("Путь/ящик €"));
  EXPECT_EQ(from_utf8(kCyrillic).size(), 11);
  EXPECT_EQ(from_utf8(std::string("a\0b", 3)).size(), 3);  // a length, not a C string
}

TEST(TextConversion, BytesThatAreNotUtf8BecomeTheReplacementCharacterInAQString)
{
  const QChar replacement(0xFFFD);
  EXPECT_EQ(from_utf8("a\xC3(b"), QString("a") + replacement + "(b");  // a cut sequence
  EXPECT_EQ(from_utf8("\xFF"), QString(replacement));
  // A path keeps its bytes (a Linux file name need not be UTF-8); shown, they are replaced.
  const std::filesystem::path odd = path_from_utf8("dir/\xFF.psp");
  EXPECT_EQ(to_utf8(odd), "dir/\xFF.psp");
  EXPECT_EQ(to_qstring(odd), QString("dir/") + replacement + ".psp");
}

TEST(TextConversion, PathsKeepTheirPartsThroughQString)
{
  const std::filesystem::path path = path_from_utf8("/tmp/" + kCyrillic + "/запись.psp");
  const QString shown = to_qstring(path);
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8("/запись.psp")));
  const std::filesystem::path back = to_path(shown);
  EXPECT_EQ(back, path);
  EXPECT_EQ(to_utf8(back.filename()), "запись.psp");
  EXPECT_EQ(to_utf8(back.parent_path().filename()), "ящик €");
  EXPECT_EQ(to_qstring(std::filesystem::path()), QString());
  EXPECT_TRUE(to_path(QString()).empty());
}

TEST(TextConversion, AResourceNameIsThePathWithSlashes)
{
  const std::filesystem::path name = path_from_utf8("lua/" + kCyrillic + ".lua");
  EXPECT_EQ(to_generic_qstring(name), from_utf8("lua/" + kCyrillic + ".lua"));
  EXPECT_EQ(to_generic_qstring(std::filesystem::path("GetDepth.lua")), QString("GetDepth.lua"));
  EXPECT_EQ(to_generic_qstring(std::filesystem::path()), QString());
}

TEST(TextConversion, AProgramsArgumentIsThePathQProcessHandsOn)
{
  // QProcess encodes each argument with QFile::encodeName: the program gets the file's own name.
  for (const std::string& bytes : {std::string("/tmp/report.html"), "/tmp/" + kCyrillic + ".html",
                                   std::string("rel/a b.html")}) {
    SCOPED_TRACE(bytes);
    const std::filesystem::path file = path_from_utf8(bytes);
    EXPECT_EQ(QFile::encodeName(to_argument(file)).toStdString(), bytes);
  }
  EXPECT_EQ(to_argument(path_from_utf8("/tmp/" + kCyrillic)), from_utf8("/tmp/" + kCyrillic));
  EXPECT_EQ(to_argument(std::filesystem::path()), QString());
}

}  // namespace
