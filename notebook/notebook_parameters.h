#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include <QString>
#include <QStringList>

namespace pugi {
class xml_document;
}

namespace notebook {

// The reference tables the record editor offers: record types, actions and defect codes.
// Read once from "notebook.xml" in the per-user application data folder, which is seeded from the
// built-in copy ":/notebook/notebook.ref.xml" when it is missing (and made writable by its owner,
// since users edit it); an existing file is never replaced. When the file cannot be created (a
// data folder that cannot be written) the built-in copy itself is read, with one line on stderr.
// Built once, then only read; owned by the notebook window. GUI thread (Qt paths and resources).
//
// Failures leave the constructor as std::runtime_error with the reader's texts: "File not exists:
// <path>", "File size error: <path>", "XML parsed with errors: <text>", "Can't find node [NAME]"
// (NOTEBOOK, ACTIONS, DEFECT_CODES, TYPES in that order), "Can not find attribute [name|cod]".
// The last three are followed by where the fault lies, " (in <path>, line <n>)" (the line of the
// parse error or of the element without the attribute; no line for a missing section), so that
// whoever mends the file by hand knows where to look.
class Parameters
{
public:
  struct DefectCode
  {
    QString cod;   // the code stored in a record
    QString name;  // the text shown to the user
  };
  struct Type
  {
    QString name;
    bool included = false;   // a record of this type goes into reports
    bool skip_name = false;  // the type's name is not written into the record
  };

  // Locates, seeds when missing, reads and parses the per-user file.
  Parameters();
  // Reads the tables from `file` as it stands (no seeding).
  explicit Parameters(const std::filesystem::path& file);

  // The per-user file: AppDataLocation / "notebook.xml" (the folder is created when missing).
  static std::filesystem::path UserFile();
  // Copies the built-in file to `file` when it does not exist, with owner write permission.
  static void Seed(const std::filesystem::path& file);

  QStringList actions;                   // file order, duplicates kept
  std::vector<DefectCode> defect_codes;  // file order, duplicates kept
  std::vector<Type> types;               // file order, the first of each name

private:
  void read(const std::filesystem::path& file);
  // `element`, when given, follows the offset of the element whose attributes are being read.
  void read_document(pugi::xml_document& doc, std::ptrdiff_t* element = nullptr);
};

}  // namespace notebook
