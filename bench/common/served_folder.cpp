/*
 * Ties a temporary folder to a server's life: the folder is emptied and filled before the server
 * starts on it.
 */
#include "common/served_folder.h"

namespace bench_support {

ServedFolder::ServedFolder(const std::string& name,
                           const std::function<void(const std::filesystem::path& dir)>& write)
    : m_dir(std::filesystem::temp_directory_path() / name)
{
  std::filesystem::remove_all(m_dir);
  std::filesystem::create_directories(m_dir);
  write(m_dir);
  m_server = std::make_unique<data_server::TestServer>(m_dir);
}

ServedFolder::~ServedFolder()
{
  // Members outlive the destructor's body, so the server is stopped by hand before its folder
  // goes.
  m_server.reset();
  std::filesystem::remove_all(m_dir);
}

}  // namespace bench_support
