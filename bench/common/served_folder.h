#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data_server/test_server.h"

namespace bench_support {

// The bundled data server, in-process, over a folder of passports written for the run: `write`
// fills the folder (`name` under the temporary folder, emptied first). The folder goes with the
// server.
class ServedFolder
{
public:
  ServedFolder(const std::string& name,
               const std::function<void(const std::filesystem::path& dir)>& write);
  ~ServedFolder();
  ServedFolder(const ServedFolder&) = delete;
  ServedFolder& operator=(const ServedFolder&) = delete;

  data_server::TestServer& server() { return *m_server; }

private:
  std::filesystem::path m_dir;
  std::unique_ptr<data_server::TestServer> m_server;
};

}  // namespace bench_support
