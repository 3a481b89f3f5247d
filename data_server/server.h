#pragma once

#include <memory>
#include <string>

namespace data_server {

class TestControl;

// Where and how the data server listens.
struct ServerOptions
{
  std::string catalog_dir;         // folder of passport files (*.xml) the server knows
  std::string bind = "127.0.0.1";  // address to listen on
  int port = 0;                    // 0: the system picks a free port
  // Folder the notebooks' side files go to (NotebookStore::SideFileFor); empty: beside each
  // passport.
  std::string notebooks_dir;
};

// The bundled data server: a real gRPC server of quorvex_data_server.QuorvexDataServer without
// transport security, serving synthetic recordings described by passport files.
// Starts listening in the constructor (throws std::runtime_error when it cannot) and stops in
// the destructor. Its handlers run on gRPC's own threads.
class Server
{
public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port it really listens on.
  int port() const;
  const std::string& bind_address() const;

  // Blocks until Shutdown is called from another thread (the executable's main loop).
  void Wait();
  void Shutdown();

  // Test-only controls of the running server (no RPC reaches them).
  TestControl& control();

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace data_server
