// The reference tables: seeding the per-user file from the built-in copy and reading it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

#include "notebook/notebook_parameters.h"
#include "support/files.h"

namespace {

using notebook::Parameters;
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// The DEFECT_CODES rows of the built-in resources/notebook/notebook.ref.xml, in file order.
std::vector<Parameters::DefectCode> BuiltInDefectCodes()
{
  // The path hangs on the environment variable QUORVEX_SOURCE_DIR; with it unset the path starts
  // at /resources. A failed open is only recorded here, so the list then comes back empty and the
  // caller's count check stops the test.
  QFile file(qEnvironmentVariable("QUORVEX_SOURCE_DIR") + "/resources/notebook/notebook.ref.xml");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QXmlStreamReader xml(&file);
  std::vector<Parameters::DefectCode> codes;
  // A ROW counts only between the start and end tags of DEFECT_CODES, so equally named elements
  // elsewhere in the file are not picked up.
  bool in_codes = false;
  // atEnd() also turns true on a parse error, so a broken file ends the loop early with a partial
  // list; only the hasError() check after the loop tells the two endings apart.
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("DEFECT_CODES"))
      in_codes = true;
    else if (xml.isEndElement() && xml.name() == QLatin1String("DEFECT_CODES"))
      in_codes = false;
    else if (in_codes && xml.isStartElement() && xml.name() == QLatin1String("ROW"))
      codes.push_back(
          {xml.attributes().value("cod").toString(), xml.attributes().value("name").toString()});
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return codes;
}

// Gives each test a start without a per-user file. Tests of the default constructor work on
// `file`; tests of given XML go through parse() or failure(), which write it to `scratch` and load
// that path instead.
class ParametersTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    file = Parameters::UserFile();
    // The default constructor behaves differently when the file exists, so a leftover from an
    // earlier run would change what a test sees. Removing a file that is not there is no error.
    fs::remove(file);
    scratch = file.parent_path() / "scratch.xml";
  }
  void TearDown() override
  {
    // The error_code overloads keep cleanup from throwing, whichever of the two files the test
    // wrote.
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(scratch, ec);
  }

  // Exceptions of the constructor pass through to the caller, which failure() relies on.
  Parameters parse(const std::string& xml)
  {
    write_file(scratch, xml);
    return Parameters(scratch);
  }
  // Turns a load error into its text so that tables of cases can compare strings. Only
  // std::runtime_error is caught; another exception type fails the test by itself. The fallback
  // text matches none of the expected messages, so XML that loads by mistake shows up as a
  // mismatch.
  std::string failure(const std::string& xml)
  {
    try {
      parse(xml);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no failure";
  }

  fs::path file;
  fs::path scratch;
};

TEST_F(ParametersTest, FirstStartSeedsTheFolderWithTheBuiltInTables)
{
  // SetUp removed only the file. With the folder gone too, the constructor has to create the
  // folder before it can write the tables.
  fs::remove_all(file.parent_path());
  const Parameters p;
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(file.filename(), "notebook.xml");
  EXPECT_NE(file.string().find("Kestrin/Quorvex"), std::string::npos) << file;

  // Sizes are asserted, not just expected, since the indexing that follows would run out of range
  // on a shorter list.
  ASSERT_EQ(p.types.size(), 2u);
  EXPECT_EQ(p.types[0].name, QStringLiteral("Отчет"));
  EXPECT_TRUE(p.types[0].included);
  EXPECT_TRUE(p.types[0].skip_name);
  EXPECT_EQ(p.types[1].name, QStringLiteral("Черновик"));
  EXPECT_FALSE(p.types[1].included);
  EXPECT_TRUE(p.types[1].skip_name);

  EXPECT_EQ(p.actions, QStringList({"Замена", "3 часа", "1 сутки", "2 суток", "3 суток", "5 суток",
                                    "7 суток", "10 суток", "15 суток"}));

  // The defect codes, names and order exactly as the built-in file holds them, read here with a
  // reader of its own.
  const std::vector<Parameters::DefectCode> built_in = BuiltInDefectCodes();
  // The fixed count keeps two empty lists from passing as equal; rows added to or dropped from the
  // built-in file need this number and the one for distinct codes changed as well.
  ASSERT_EQ(built_in.size(), 193u);
  ASSERT_EQ(p.defect_codes.size(), built_in.size());
  // The reader keeps rows with a repeated code, as the merge test shows, so the codes being unique
  // is a property of the built-in table and is checked here.
  QSet<QString> distinct;
  for (size_t i = 0; i < built_in.size(); ++i) {
    const auto& code = p.defect_codes[i];
    EXPECT_EQ(code.cod, built_in[i].cod) << i;
    EXPECT_EQ(code.name, built_in[i].name) << i;
    distinct.insert(code.cod);
    // The code, one or two spaces, then the description.
    EXPECT_TRUE(code.name.startsWith(code.cod + " ")) << code.name.toStdString();
    // Cuts the code off the front and wants text after it: "10.1 Трещины..." leaves " Трещины...",
    // while a bare "10.1 " would leave nothing after trimming.
    EXPECT_FALSE(code.name.mid(code.cod.size()).trimmed().isEmpty()) << code.cod.toStdString();
  }
  EXPECT_EQ(distinct.size(), 193);

  // The loop compares two readings of the same file, so a text spoilt in the file itself would
  // pass it. These literal rows pin some of the texts independently, among them codes with a slash
  // or Cyrillic letters.
  const std::pair<const char*, const char*> telling[] = {
      {"10.1", "10.1 Трещины и выкрашивания металла на поверхности катания головки. В стыке."},
      {"40.0", "40.0 Волнообразный износ и смятие головки рельса. По всей длине рельса."},
      {"70.1/20.1", "70.1/20.1 Поперечные изломы из-за трещин, образовавшихся вследствие пороков "
                    "изготовления рельсов. В стыке."},
      {"ДКС.24", "ДКС.24 Поперечные трещины в боковой рабочей кромке контррельса из спецпрофиля "
                 "и изломы вследствие повышенного бокового воздействия колес"},
      {"ДХ.44.2", "ДХ.44.2 Смятие головки рельса в виде седловины против зоны перекатывания "
                  "колес с усовика на сердечник и обратно"},
  };
  for (const auto& [cod, name] : telling) {
    const auto found = std::find_if(p.defect_codes.begin(), p.defect_codes.end(),
                                    [&](const auto& c) { return c.cod == QString(cod); });
    // Must stop the test when the code is absent, because the next line dereferences the iterator.
    ASSERT_NE(found, p.defect_codes.end()) << cod;
    EXPECT_EQ(found->name, QString::fromUtf8(name));
  }

  // The file as users see it: UTF-8 without mark or declaration, CRLF, theirs to edit.
  const std::string bytes = read_file(file);
  // rfind with position 0 can match only at the very start, so a byte order mark before the tag
  // would fail here.
  EXPECT_EQ(bytes.rfind("<NOTEBOOK>\r\n", 0), 0u);
  EXPECT_EQ(bytes.find("<?xml"), std::string::npos);
  // Counts the line feeds and those with a carriage return right before them; equal counts mean
  // that no line ends in a bare LF. The i > 0 test keeps a leading LF from reading before the
  // string.
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ++lf;
      crlf += i > 0 && bytes[i - 1] == '\r';
    }
  // Without a lower bound a file with no line breaks would pass, as 0 equals 0.
  EXPECT_GT(lf, 200u);
  EXPECT_EQ(lf, crlf);
  const auto perms = fs::status(file).permissions();
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
  // The temporary stream closes at the end of this statement, so its two bytes are on disk before
  // the size is read again.
  std::ofstream(file, std::ios::app) << "\r\n";  // writable in practice too
  EXPECT_EQ(read_file(file).size(), bytes.size() + 2);
}

TEST_F(ParametersTest, AnExistingFileIsKeptAndRead)
{
  const std::string own = "<NOTEBOOK><TYPES><TYPE name=\"Own\"/></TYPES><ACTIONS/>"
                          "<DEFECT_CODES><ROW cod=\"1\" name=\"one\"/></DEFECT_CODES></NOTEBOOK>";
  // Has to be written before the constructor runs, since a file already in place is what
  // suppresses the seeding.
  write_file(file, own);
  const Parameters p;
  EXPECT_EQ(read_file(file), own);
  ASSERT_EQ(p.types.size(), 1u);
  EXPECT_EQ(p.types[0].name, QStringLiteral("Own"));
  EXPECT_TRUE(p.actions.isEmpty());
  ASSERT_EQ(p.defect_codes.size(), 1u);
}

TEST_F(ParametersTest, MalformedFilesFailWithTheReadersTexts)
{
  // Empty but present sections are valid, so each case can leave out or spoil just the part whose
  // message it wants.
  const std::string types = "<TYPES/>", actions = "<ACTIONS/>", codes = "<DEFECT_CODES/>";
  const struct
  {
    std::string xml;
    std::string text;
  } cases[] = {
      {"<NOTEBOOK>", "XML parsed with errors: "},
      {"<OTHER/>", "Can't find node [NOTEBOOK]"},
      {"<NOTEBOOK>" + types + codes + "</NOTEBOOK>", "Can't find node [ACTIONS]"},
      {"<NOTEBOOK>" + types + actions + "</NOTEBOOK>", "Can't find node [DEFECT_CODES]"},
      {"<NOTEBOOK>" + actions + codes + "</NOTEBOOK>", "Can't find node [TYPES]"},
      {"<NOTEBOOK/>", "Can't find node [ACTIONS]"},
      {"<NOTEBOOK>" + types + "<ACTIONS><ACTION/></ACTIONS>" + codes + "</NOTEBOOK>",
       "Can not find attribute [name]"},
      {"<NOTEBOOK>" + types + actions + "<DEFECT_CODES><ROW name=\"x\"/></DEFECT_CODES></NOTEBOOK>",
       "Can not find attribute [cod]"},
      {"<NOTEBOOK>" + types + actions + "<DEFECT_CODES><ROW cod=\"x\"/></DEFECT_CODES></NOTEBOOK>",
       "Can not find attribute [name]"},
      {"<NOTEBOOK><TYPES><TYPE included=\"1\"/></TYPES>" + actions + codes + "</NOTEBOOK>",
       "Can not find attribute [name]"},
      // Actions are read before rows, rows before types.
      {"<NOTEBOOK><TYPES><TYPE/></TYPES><DEFECT_CODES><ROW/></DEFECT_CODES>"
       "<ACTIONS><ACTION/></ACTIONS></NOTEBOOK>",
       "Can not find attribute [name]"},
      {"<NOTEBOOK><TYPES><TYPE/></TYPES><DEFECT_CODES><ROW name=\"n\"/></DEFECT_CODES>" + actions +
           "</NOTEBOOK>",
       "Can not find attribute [cod]"},
  };
  for (const auto& c : cases) {
    // Only the start of the message is compared, because the parser's own text or the file and
    // line follow it.
    const std::string text = failure(c.xml);
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.xml << " -> " << text;
  }
  // An empty file is rejected by its size, before any XML parsing, so the text carries only the
  // path and is compared whole.
  EXPECT_EQ(failure(""), "File size error: " + scratch.string());
  fs::remove(scratch);
  try {
    Parameters p(scratch);
    // Reached only if the constructor accepts a path that does not exist.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "File not exists: " + scratch.string());
  }
  // A broken per-user file is never replaced by the built-in one.
  write_file(file, "<NOTEBOOK>");
  EXPECT_THROW(Parameters(), std::runtime_error);
  EXPECT_EQ(read_file(file), "<NOTEBOOK>");
}

TEST_F(ParametersTest, AFaultNamesTheFileAndTheLineToMend)
{
  const std::string in = " (in " + scratch.string();
  // A line number is expected only where there is a spot to point at: a missing section has none,
  // so its message ends after the path.
  const struct
  {
    std::string xml;
    std::string text;
  } cases[] = {
      {"<NOTEBOOK>\r\n<TYPES>\r\n</ACTIONS>\r\n</NOTEBOOK>",
       "XML parsed with errors: Start-end tags mismatch" + in + ", line 3)"},
      {"\n\n\n\n<NOTEBOOK",
       "XML parsed with errors: Error parsing start element tag" + in + ", line 5)"},
      {"<NOTEBOOK>\n<TYPES/>\n<ACTIONS/>\n</NOTEBOOK>",
       "Can't find node [DEFECT_CODES]" + in + ")"},
      {"<NOTEBOOK>\n<TYPES/>\n<ACTIONS/>\n<DEFECT_CODES>\n<ROW cod=\"a\" name=\"A\"/>\n"
       "<ROW\n  cod=\"x\"/></DEFECT_CODES></NOTEBOOK>",
       "Can not find attribute [name]" + in + ", line 6)"},
      {"<NOTEBOOK><ACTIONS/><DEFECT_CODES/>\r\n<TYPES>\r\n\r\n<TYPE included=\"1\"/></TYPES>"
       "</NOTEBOOK>",
       "Can not find attribute [name]" + in + ", line 4)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure(c.xml), c.text) << c.xml;
}

TEST_F(ParametersTest, TypesMergeByExactNameAndFlagsReadAsIntegers)
{
  // Besides duplicates, the input holds things the reader must pass over: a comment, stray text,
  // an unknown element among the rows, an ACTION outside its section and a second TYPES section.
  const Parameters p = parse(
      "<NOTEBOOK>"
      "<DEFECT_CODES><ROW cod=\"a\" name=\"A\" extra=\"1\"/><ROW cod=\"a\" name=\"A\"/>"
      "<!-- comment --><OTHER cod=\"z\" name=\"Z\"/></DEFECT_CODES>"
      "<ACTION name=\"outside\"/>"
      "<ACTIONS><ACTION name=\"x\"/>text<ACTION name=\"x\"/></ACTIONS>"
      "<TYPES><TYPE name=\"T\" included=\"1\"/><TYPE name=\"T\" included=\"0\" skip_name=\"1\"/>"
      "<TYPE name=\"t\"/><TYPE name=\"two\" included=\"2\" skip_name=\"q\"/>"
      "<TYPE name=\"A &amp; B\"/></TYPES>"
      "<TYPES><TYPE name=\"second section\"/></TYPES>"
      "</NOTEBOOK>");
  // Repeated actions and repeated defect codes are kept as they come; only types are merged.
  EXPECT_EQ(p.actions, QStringList({"x", "x"}));
  ASSERT_EQ(p.defect_codes.size(), 2u);
  // Five TYPE elements in the first section give four entries, as the second "T" falls together
  // with the first.
  ASSERT_EQ(p.types.size(), 4u);
  EXPECT_EQ(p.types[0].name, "T");
  EXPECT_TRUE(p.types[0].included);
  // The first "T" wins whole: the later one neither clears included nor sets skip_name. "t" stays
  // an entry of its own because case counts.
  EXPECT_FALSE(p.types[0].skip_name);
  EXPECT_EQ(p.types[1].name, "t");
  EXPECT_FALSE(p.types[1].included);
  // Flags are integers with non-zero as true, so "2" is true, while "q" is no number and reads as
  // false.
  EXPECT_TRUE(p.types[2].included);
  EXPECT_FALSE(p.types[2].skip_name);
  EXPECT_EQ(p.types[3].name, "A & B");

  const Parameters empty = parse("<NOTEBOOK><TYPES/><ACTIONS/><DEFECT_CODES/></NOTEBOOK>");
  EXPECT_TRUE(empty.types.empty());
  EXPECT_TRUE(empty.actions.isEmpty());
  EXPECT_TRUE(empty.defect_codes.empty());
}

}  // namespace
