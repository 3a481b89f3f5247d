#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data_server/server.h"
#include "data_server/test_control.h"

namespace data_server {

// A bundled data server for tests: copies a catalogue folder (by default the sample catalogue,
// data_server/catalog) into a fresh temporary folder, so notebook side files never land in the
// source tree, and starts a Server on 127.0.0.1 port 0. The folder is removed in the destructor.
class TestServer
{
public:
  TestServer();
  // Serves a copy of the passports of `catalog` (a folder, copied with its sub-folders).
  explicit TestServer(const std::filesystem::path& catalog);
  // Serves the passports `write` puts into the server's own fresh folder (passed to it).
  using CatalogWriter = std::function<void(const std::filesystem::path& dir)>;
  explicit TestServer(const CatalogWriter& write);
  ~TestServer();

  int port() const;
  std::string host() const { return "127.0.0.1"; }
  // Absolute path of a passport of the copied catalogue, by file name ("standard.xml").
  std::string passport(const std::string& file_name) const;
  const std::filesystem::path& catalog_dir() const;
  // Absolute path of the dense twin of a passport of the served catalogue: "standard.xml" gives
  // "standard_dense.xml", the same passport with samples="dense" and " dense" after its name,
  // written into the catalogue folder on the first call. Benchmarks open it so that a figure
  // means the same work whatever the sparse generator does. Throws PassportError when the
  // passport cannot be read.
  std::string dense_passport(const std::string& file_name) const;

  Server& server();
  TestControl& control();

  // Stops the server (calls then fail with UNAVAILABLE) and starts it again on the same port.
  void Stop();
  void Restart();

private:
  // Creates the temporary folder, lets `fill` fill it and starts the server over it; the folder
  // is removed again when either fails.
  void Start(const CatalogWriter& fill);
  // The server's options over the folder, on `port` (0: the system picks one).
  ServerOptions options(int port) const;

  std::filesystem::path m_dir;
  int m_port = 0;
  std::unique_ptr<Server> m_server;
};

// The sample catalogue in the source tree.
std::filesystem::path SourceCatalogDir();

}  // namespace data_server
