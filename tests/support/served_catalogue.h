#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data_server/test_server.h"

namespace test_support {

// Passports written for a test into a fresh folder below the system's temporary folder
// ("<prefix>-<random hex>") and served from a copy by an in-process data server. Each item of
// `passports` names its file in `file`; `xml(item, seed)` gives its text, the seeds counting up
// from `first_seed` in the order given. The folder is removed with the catalogue.
class ServedCatalogue
{
public:
  template <class Passport, class Xml>
  ServedCatalogue(const char* prefix, const std::vector<Passport>& passports, int first_seed,
                  Xml xml)
  {
    std::random_device random;
    m_dir = std::filesystem::temp_directory_path() / fmt::format("{}-{:08x}", prefix, random());
    std::filesystem::create_directories(m_dir);
    int seed = first_seed;
    for (const Passport& p : passports)
      std::ofstream(m_dir / p.file) << xml(p, seed++);
    m_server = std::make_unique<data_server::TestServer>(m_dir);
  }
  ~ServedCatalogue()
  {
    m_server.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  ServedCatalogue(const ServedCatalogue&) = delete;
  ServedCatalogue& operator=(const ServedCatalogue&) = delete;

  data_server::TestServer& server() { return *m_server; }

private:
  std::filesystem::path m_dir;
  std::unique_ptr<data_server::TestServer> m_server;
};

// A test suite sharing one catalogue, built before its first test from what `passports()` returns
// and removed after its last.
template <class Catalogue, auto passports>
class SharedCatalogueTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { s_catalogue = new Catalogue(passports()); }
  static void TearDownTestSuite()
  {
    delete s_catalogue;
    s_catalogue = nullptr;
  }
  static Catalogue& catalogue() { return *s_catalogue; }
  static data_server::TestServer& server() { return s_catalogue->server(); }

private:
  static inline Catalogue* s_catalogue = nullptr;
};

}  // namespace test_support
