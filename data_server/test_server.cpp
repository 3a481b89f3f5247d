/*
 * Runs a real server in the test's own process over a temporary catalogue folder, filled by
 * copying a catalogue or by a caller's function. Start creates the folder, fills it and only then
 * builds the server, on a port the system picks. That port is remembered, so Restart comes back at
 * the same address with the same folder, and the destructor stops the server before deleting the
 * files.
 */
#include "data_server/test_server.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

#include <fmt/format.h>
#include <grpc/grpc.h>
#include <pugixml.hpp>

#include "data_server/passport.h"
#include "utils/utf8_path.h"

namespace data_server {

std::filesystem::path SourceCatalogDir()
{
  if (const char* source = std::getenv("QUORVEX_SOURCE_DIR"); source && *source)
    return std::filesystem::path(source) / "data_server" / "catalog";
  return QUORVEX_DATA_SERVER_CATALOG_DIR;
}

TestServer::TestServer() : TestServer(SourceCatalogDir()) {}

TestServer::TestServer(const std::filesystem::path& catalog)
{
  Start([&](const std::filesystem::path& dir) {
    std::filesystem::copy(catalog, dir, std::filesystem::copy_options::recursive);
  });
}

TestServer::TestServer(const CatalogWriter& write)
{
  Start(write);
}

void TestServer::Start(const CatalogWriter& fill)
{
  // gRPC stays initialised for the rest of the test process: when the last server or channel
  // goes, its shutdown can wait ten seconds for a poller still covering an unfinished write.
  static const bool kept_grpc = [] {
    grpc_init();
    return true;
  }();
  (void)kept_grpc;
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // create_directory returns false when the folder is already there, so a clash just draws another
  // name and an existing folder is not taken over.
  for (int attempt = 0; attempt < 100 && m_dir.empty(); ++attempt) {
    auto dir = base / fmt::format("quorvex-data-server-{:08x}", random());
    if (std::filesystem::create_directory(dir))
      m_dir = dir;
  }
  if (m_dir.empty())
    throw std::runtime_error("Test server: cannot create a temporary catalogue folder");
  try {
    fill(m_dir);
    m_server = std::make_unique<Server>(options(0));
  } catch (...) {
    // The destructor does not run when a constructor throws, so the folder is removed here; the
    // error_code form keeps a failed removal from replacing the original exception.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
    throw;
  }
  m_port = m_server->port();
}

TestServer::~TestServer()
{
  m_server.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

int TestServer::port() const
{
  return m_port;
}

std::string TestServer::passport(const std::string& file_name) const
{
  return utils::to_utf8(m_dir / file_name);
}

// Makes the twin a_dense.xml beside a.xml on first use; later calls return that file without
// reading the source again.
std::string TestServer::dense_passport(const std::string& file_name) const
{
  const std::filesystem::path source = m_dir / file_name;
  std::filesystem::path twin = source.parent_path() / source.stem();
  twin += "_dense";
  twin += source.extension();
  std::error_code ec;
  if (std::filesystem::exists(twin, ec))
    return utils::to_utf8(twin);
  // Read and checked as the server reads it, so that a broken source fails here.
  LoadPassport(source);
  pugi::xml_document doc;
  doc.load_file(source.c_str());
  pugi::xml_node root = doc.child("passport");
  const std::string name = root.attribute("name").value();
  root.attribute("name").set_value((name + " dense").c_str());
  // In pugixml, set_value on a missing attribute does nothing, so the attribute has to be added
  // first.
  if (!root.attribute("samples"))
    root.append_attribute("samples");
  root.attribute("samples").set_value("dense");
  if (!doc.save_file(twin.c_str()))
    throw std::runtime_error("Test server: cannot write " + utils::to_utf8(twin));
  return utils::to_utf8(twin);
}

const std::filesystem::path& TestServer::catalog_dir() const
{
  return m_dir;
}

Server& TestServer::server()
{
  if (!m_server)
    throw std::logic_error("Test server is stopped");
  return *m_server;
}

TestControl& TestServer::control()
{
  return server().control();
}

void TestServer::Stop()
{
  m_server.reset();
}

ServerOptions TestServer::options(int port) const
{
  ServerOptions options;
  options.catalog_dir = m_dir.string();
  options.bind = "127.0.0.1";
  options.port = port;
  return options;
}

void TestServer::Restart()
{
  // The old server must be gone first: the assignment below builds the new one before releasing
  // the old, which would still hold the port.
  m_server.reset();
  m_server = std::make_unique<Server>(options(m_port));
}

}  // namespace data_server
