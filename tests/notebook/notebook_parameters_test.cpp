// The reference tables: seeding the per-user file from the built-in copy and reading it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QFile>

#include "notebook/notebook_parameters.h"

namespace {

using notebook::Parameters;
namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const fs::path& path, const std::string& text)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ParametersTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    file = Parameters::UserFile();
    fs::remove(file);
    scratch = file.parent_path() / "scratch.xml";
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(scratch, ec);
  }

  Parameters parse(const std::string& xml)
  {
    write_bytes(scratch, xml);
    return Parameters(scratch);
  }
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
  fs::remove_all(file.parent_path());
  const Parameters p;
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(file.filename(), "notebook.xml");
  EXPECT_NE(file.string().find("Kestrin/Quorvex"), std::string::npos) << file;

  ASSERT_EQ(p.types.size(), 2u);
  EXPECT_EQ(p.types[0].name, QStringLiteral("Отчет"));
  EXPECT_TRUE(p.types[0].included);
  EXPECT_TRUE(p.types[0].skip_name);
  EXPECT_EQ(p.types[1].name, QStringLiteral("Черновик"));
  EXPECT_FALSE(p.types[1].included);
  EXPECT_TRUE(p.types[1].skip_name);

  EXPECT_EQ(p.actions, QStringList({"Замена", "3 часа", "1 сутки", "2 суток", "3 суток", "5 суток",
                                    "7 суток", "10 суток", "15 суток"}));

  const QStringList codes =
      QStringLiteral(
          "10.1, 10.2, 11.1, 11.2, 12.1, 12.2, 13.1, 14.1, 14.2, 16.3, 16.4, 17.3, 17.4, 18.1, "
          "18.2, "
          "19.0, 19.1, 19.2, 20.1, 20.2, 21.1, 21.2, 22.1, 22.2, 24.1, 24.2, 25.1, 25.2, 26.3, "
          "26.4, "
          "27.3, 27.4, 30.1, 30.2, 31.1, 31.2, 33.1, 38.1, 40.0, 41.0, 41.2, 43.1, 44.0, 46.3, "
          "46.4, "
          "47.3, 47.4, 50.1, 50.2, 53.1, 55.1, 55.2, 56.3, 56.4, 57.3, 57.4, 60.1, 60.2, 64.1, "
          "64.2, "
          "65.1, 65.2, 66.3, 66.4, 67.3, 67.4, 69.1, 69.2, 70.1/20.1, 70.1/60.1, 70.2/20.2, "
          "70.2/60.2, 71.1/21.1, 71.1/31.1, 71.2/21.1, 71.2/31.2, 72.1/22.1, 72.2/22.2, 73.1/33.1, "
          "73.1/53.1, 74.1/24.1, 74.1/64.1, 74.2/24.2, 74.2/64.2, 75.1/25.1, 75.1/55.1, 75.1/65.1, "
          "75.2/25.2, 75.2/55.2, 75.2/65.2, 76.3/26.3, 76.3/56.3, 76.3/66.3, 76.4/26.4, 76.4/56.4, "
          "76.4/66.4, 77.3/27.3, 77.3/57.3, 77.3/67.3, 77.4/27.4, 77.4/57.4, 77.4/67.4, 79.1/69.1, "
          "79.2/69.2, 85.1, 85.2, 86.3, 86.4, 98.0, 98.1, 98.2, 98.3, 98.4, 99.1, 99.2, 99.3, "
          "99.4, "
          "ДК.14.2, ДК.24.2, ДК.54.2, ДКС.24, ДКС.41.2, ДО.11.2, ДО.14.2, ДО.20.2, ДО.26.3, "
          "ДО.41.2, ДО.42.2, ДО.46.3, ДО.56.3, ДО.60.2, ДО.61.2, ДО.65.2, ДО.66.3, ДО.80, "
          "ДПС 100 К, ДПС 100 С, ДПС 100 Ш, ДПУ 110, ДПУ 111, ДПУ 112, ДПУ 113, ДПУ 114, ДР.11.2, "
          "ДР.21.2, ДС.10.1, ДС.13.2, ДС.14.2, ДС.18.2, ДС.20.2, ДС.26.3, ДС.28.2, ДС.29.1, "
          "ДС.30Г.2, ДС.42.2, ДС.46.3, ДС.50.1, ДС.56.3, ДС.60.1, ДС.60.2, ДС.63.1, ДС.66.3, "
          "ДСН.14.2, ДСН.20.2, ДСН.26.3, ДСН.41.2, ДСН.46.3, ДСН.56.3, ДСН.60.2, ДСН.61.2, "
          "ДСН.65.2, ДСН.66.3, ДСН.80, ДСП.26.2, ДСП.26.3, ДСП.60, ДСТ 46.4, ДСТ.26.4, ДСТ.56.4, "
          "ДСТ.66.4, ДУ.12.2, ДУ.13.2, ДУ.14.2, ДУ.18.2, ДУ.20.2, ДУ.22.2, ДУ.28.2, ДУ.30Г.2, "
          "ДУ.42.2, ДУН.11.2, ДУН.21.2, ДУН.65.2, ДХ.44.2")
          .split(QStringLiteral(", "));
  ASSERT_EQ(codes.size(), 193);
  ASSERT_EQ(p.defect_codes.size(), 193u);
  const QStringList two_spaces = {"72.2/22.2", "76.3/66.3", "76.4/66.4", "77.3/67.3",
                                  "77.4/27.4", "77.4/67.4", "79.1/69.1", "79.2/69.2",
                                  "98.2",      "98.3",      "98.4"};
  for (int i = 0; i < 193; ++i) {
    const auto& code = p.defect_codes[static_cast<size_t>(i)];
    EXPECT_EQ(code.cod, codes[i]) << i;
    const QString prefix = code.cod + (two_spaces.contains(code.cod) ? "  " : " ");
    EXPECT_TRUE(code.name.startsWith(prefix)) << code.name.toStdString();
    EXPECT_FALSE(code.name.mid(prefix.size()).isEmpty()) << code.cod.toStdString();
    EXPECT_NE(code.name.mid(prefix.size(), 1), QStringLiteral(" ")) << code.cod.toStdString();
  }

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
    ASSERT_NE(found, p.defect_codes.end()) << cod;
    EXPECT_EQ(found->name, QString::fromUtf8(name));
  }

  // The file as users see it: UTF-8 without mark or declaration, CRLF, theirs to edit.
  const std::string bytes = read_bytes(file);
  EXPECT_EQ(bytes.rfind("<NOTEBOOK>\r\n", 0), 0u);
  EXPECT_EQ(bytes.find("<?xml"), std::string::npos);
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ++lf;
      crlf += i > 0 && bytes[i - 1] == '\r';
    }
  EXPECT_GT(lf, 200u);
  EXPECT_EQ(lf, crlf);
  const auto perms = fs::status(file).permissions();
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
  std::ofstream(file, std::ios::app) << "\r\n";  // writable in practice too
  EXPECT_EQ(read_bytes(file).size(), bytes.size() + 2);
}

TEST_F(ParametersTest, AnExistingFileIsKeptAndRead)
{
  const std::string own = "<NOTEBOOK><TYPES><TYPE name=\"Own\"/></TYPES><ACTIONS/>"
                          "<DEFECT_CODES><ROW cod=\"1\" name=\"one\"/></DEFECT_CODES></NOTEBOOK>";
  write_bytes(file, own);
  const Parameters p;
  EXPECT_EQ(read_bytes(file), own);
  ASSERT_EQ(p.types.size(), 1u);
  EXPECT_EQ(p.types[0].name, QStringLiteral("Own"));
  EXPECT_TRUE(p.actions.isEmpty());
  ASSERT_EQ(p.defect_codes.size(), 1u);
}

TEST_F(ParametersTest, MalformedFilesFailWithTheReadersTexts)
{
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
    const std::string text = failure(c.xml);
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.xml << " -> " << text;
  }
  EXPECT_EQ(failure(""), "File size error: " + scratch.string());
  fs::remove(scratch);
  try {
    Parameters p(scratch);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "File not exists: " + scratch.string());
  }
  // A broken per-user file is never replaced by the built-in one.
  write_bytes(file, "<NOTEBOOK>");
  EXPECT_THROW(Parameters(), std::runtime_error);
  EXPECT_EQ(read_bytes(file), "<NOTEBOOK>");
}

TEST_F(ParametersTest, AFaultNamesTheFileAndTheLineToMend)
{
  const std::string in = " (in " + scratch.string();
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
  EXPECT_EQ(p.actions, QStringList({"x", "x"}));
  ASSERT_EQ(p.defect_codes.size(), 2u);
  ASSERT_EQ(p.types.size(), 4u);
  EXPECT_EQ(p.types[0].name, "T");
  EXPECT_TRUE(p.types[0].included);
  EXPECT_FALSE(p.types[0].skip_name);
  EXPECT_EQ(p.types[1].name, "t");
  EXPECT_FALSE(p.types[1].included);
  EXPECT_TRUE(p.types[2].included);
  EXPECT_FALSE(p.types[2].skip_name);
  EXPECT_EQ(p.types[3].name, "A & B");

  const Parameters empty = parse("<NOTEBOOK><TYPES/><ACTIONS/><DEFECT_CODES/></NOTEBOOK>");
  EXPECT_TRUE(empty.types.empty());
  EXPECT_TRUE(empty.actions.isEmpty());
  EXPECT_TRUE(empty.defect_codes.empty());
}

}  // namespace
