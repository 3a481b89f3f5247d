#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <fmt/format.h>

#include "known_data/known_data_model.h"
#include "support/served_catalogue.h"
#include "support/wait_until.h"

namespace known_data_test {

// One passport of a fixture catalogue; the attributes are written as they stand.
struct Entry
{
  std::string file;
  std::string name;
  std::string root_extra;  // more attributes of <passport>, e.g. start_time="..."
  std::string body;        // more elements, e.g. <direction name="..."/>
  int start_mm = 0;
  int end_mm = 110'000;
};

inline std::string Xml(const Entry& e, int seed)
{
  return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<passport name="{}" scheme="UDS-2R" seed="{}" {}>
  <range start_mm="{}" end_mm="{}" block_length="1000"/>
{}
</passport>
)",
                     e.name, seed, e.root_extra, e.start_mm, e.end_mm, e.body);
}

// Serves the passports in-process.
class Catalogue : public test_support::ServedCatalogue
{
public:
  explicit Catalogue(const std::vector<Entry>& entries) : ServedCatalogue(entries, 100, Xml) {}
};

// The fixture most tests use; files sort in this order, which is the server's order.
inline std::vector<Entry> StandardEntries()
{
  return {
      {"a1.xml", "Alpha", R"(start_time="2023-04-05T14:07:00Z")",
       R"(<path_origin km="12" mm="3000"/><direction name="Северное" code="0102"/><way name="Путь 1" code="1"/>)"},
      {"a2.xml", "Zulu", R"(path_coords="0")", R"(<direction name="ZULU"/>)"},
      {"a3.xml", "beta", R"(start_time="2024-01-01T00:00:00Z" end_time="none")",
       R"(<path_origin km="0" mm="0"/><way code="7"/>)"},
      {"a4.xml", "Moscow-mos", R"(start_time="2023-04-05T14:08:00Z")",
       R"(<path_origin km="12" mm="3500"/><direction name="Южное" code="0201"/>)"},
      {"a5.xml", "a&lt;b", R"(start_time="2022-12-31T23:59:00Z")",
       R"(<path_origin km="1" mm="900"/>)"},
  };
}

// The ten column filters of the list: `text` in `column`, the others empty.
inline QStringList Filters(int column, const QString& text)
{
  QStringList filters;
  for (int i = 0; i < 10; ++i)
    filters << (i == column ? text : QString());
  return filters;
}

// Waits until the model has the server's answer (or its failure): the model asks without waiting.
inline bool Listed(const KnownDataModel& model)
{
  return test_support::WaitUntil([&] { return !model.reading(); });
}

// A suite sharing one catalogue of the standard entries.
using StandardCatalogueTest = test_support::SharedCatalogueTest<Catalogue, StandardEntries>;

}  // namespace known_data_test
