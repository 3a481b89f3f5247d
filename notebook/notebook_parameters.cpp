#include "notebook/notebook_parameters.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "utils/text_conversion.h"
#include "utils/utf8_path.h"
#include "scripts/pugi_xml_utils.h"

// Outside any namespace: the macro declares the resource initialiser with external linkage.
static void init_notebook_resources()
{
  Q_INIT_RESOURCE(notebook);
}

namespace {

// The line (from 1) of a byte offset of `file` as it stands on disk; 0 when it cannot be told.
int line_at(const std::filesystem::path& file, std::ptrdiff_t offset)
{
  std::ifstream in(file, std::ios::binary);
  if (!in || offset < 0)
    return 0;
  int line = 1;
  for (std::istreambuf_iterator<char> it(in), end; it != end && offset > 0; ++it, --offset)
    line += *it == '\n';
  return line;
}

// Where in the file a failure lies, for a user who has to mend the file by hand.
std::string place(const std::filesystem::path& file, int line)
{
  return " (in " + utils::to_utf8(file) + (line > 0 ? ", line " + std::to_string(line) : "") + ")";
}

// The offset pugixml reports for a document that does not parse, read from a fresh copy of the
// file (parsing in place has already changed the buffer); -1 when it parses after all.
std::ptrdiff_t parse_error_offset(const std::filesystem::path& file)
{
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_full, pugi::encoding_auto);
  return result ? -1 : result.offset;
}

}  // namespace

namespace notebook {

Parameters::Parameters()
{
  const std::filesystem::path file = UserFile();
  Seed(file);
  if (std::filesystem::exists(file)) {
    read(file);
    return;
  }
  // The data folder cannot be written: the built-in tables serve this run, whole.
  std::cerr << "notebook::Parameters: " << utils::to_utf8(file)
            << " could not be created; the built-in tables are used" << std::endl;
  QFile resource(QStringLiteral(":/notebook/notebook.ref.xml"));
  if (!resource.open(QIODevice::ReadOnly))
    throw std::runtime_error("File not exists: " + utils::to_utf8(file));
  const QByteArray bytes = resource.readAll();
  std::vector<char> buffer(bytes.begin(), bytes.end());
  pugi::xml_document doc;
  pugi_xml_utils::parse_buffer(buffer, doc);
  read_document(doc);
}

Parameters::Parameters(const std::filesystem::path& file)
{
  read(file);
}

std::filesystem::path Parameters::UserFile()
{
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return utils::to_path(folder) / "notebook.xml";
}

void Parameters::Seed(const std::filesystem::path& file)
{
  init_notebook_resources();
  const QString target = utils::to_qstring(file);
  if (QFile::exists(target))
    return;
  QDir().mkpath(utils::to_qstring(file.parent_path()));
  // A failed copy shows up when the file is read.
  if (QFile::copy(QStringLiteral(":/notebook/notebook.ref.xml"), target)) {
    // A copy from the resources keeps their read-only mode; the file is there to be edited.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner |
                                      QFileDevice::WriteUser);
  }
}

void Parameters::read(const std::filesystem::path& file)
{
  std::vector<char> buffer;
  pugi::xml_document doc;
  try {
    pugi_xml_utils::parse_file(file, buffer, doc);
  } catch (const std::filesystem::filesystem_error&) {
    throw;
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    // "File not exists" and "File size error" name the file already.
    if (text.rfind("XML parsed with errors", 0) != 0)
      throw;
    throw std::runtime_error(text + place(file, line_at(file, parse_error_offset(file))));
  }
  std::ptrdiff_t element = -1;
  try {
    read_document(doc, &element);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(e.what() + place(file, line_at(file, element)));
  }
}

void Parameters::read_document(pugi::xml_document& doc, std::ptrdiff_t* element)
{
  // Every element whose attributes are read is noted first, so that a missing one is placed.
  const auto at = [element](const pugi::xml_node& node) {
    if (element)
      *element = node.offset_debug();
  };
  pugi::xml_node root = pugi_xml_utils::get_node(doc, "NOTEBOOK");
  pugi::xml_node actions_node = pugi_xml_utils::get_node(root, "ACTIONS");
  pugi::xml_node codes_node = pugi_xml_utils::get_node(root, "DEFECT_CODES");
  pugi::xml_node types_node = pugi_xml_utils::get_node(root, "TYPES");

  QStringList read_actions;
  for (pugi::xml_node node : actions_node.children("ACTION")) {
    at(node);
    read_actions.push_back(utils::from_utf8(pugi_xml_utils::get_attr_str(node, "name")));
  }

  std::vector<DefectCode> read_codes;
  for (pugi::xml_node node : codes_node.children("ROW")) {
    at(node);
    DefectCode code;
    code.cod = utils::from_utf8(pugi_xml_utils::get_attr_str(node, "cod"));
    code.name = utils::from_utf8(pugi_xml_utils::get_attr_str(node, "name"));
    read_codes.push_back(std::move(code));
  }

  std::vector<Type> read_types;
  for (pugi::xml_node node : types_node.children("TYPE")) {
    at(node);
    Type type;
    type.name = utils::from_utf8(pugi_xml_utils::get_attr_str(node, "name"));
    type.included = pugi_xml_utils::get_attr_int(node, "included", 0) != 0;
    type.skip_name = pugi_xml_utils::get_attr_int(node, "skip_name", 0) != 0;
    bool seen = false;
    for (const Type& taken : read_types)
      seen = seen || taken.name == type.name;
    if (!seen)
      read_types.push_back(std::move(type));
  }

  actions = std::move(read_actions);
  defect_codes = std::move(read_codes);
  types = std::move(read_types);
}

}  // namespace notebook
