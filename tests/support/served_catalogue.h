#pragma once

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "data_server/test_server.h"

namespace test_support {

// Passports written for a test into the folder of an in-process data server. Each item of
// `passports` names its file in `file`; `xml(item, seed)` gives its text, the seeds counting up
// from `first_seed` in the order given. The folder goes with the catalogue.
class ServedCatalogue
{
public:
  template <class Passport, class Xml>
  ServedCatalogue(const std::vector<Passport>& passports, int first_seed, Xml xml)
      : m_server([&](const std::filesystem::path& dir) {
          int seed = first_seed;
          for (const Passport& p : passports)
            std::ofstream(dir / p.file) << xml(p, seed++);
        })
  {}

  data_server::TestServer& server() { return m_server; }

private:
  data_server::TestServer m_server;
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
