/*
 * Makes a temporary folder, points the environment variables for the user's folders into it and
 * keeps its path in a global, which the accessor returns.
 */
#include "support/test_environment.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace test_support {
namespace {
std::string g_root;
}

std::string IsolateUserFolders()
{
  const char* name = std::getenv("QUORVEX_TEST_NAME");
  // With QUORVEX_TEST_NAME=abc the name is quorvex-abc- and six characters from mkdtemp.
  std::string pattern = (std::filesystem::temp_directory_path() /
                         (std::string("quorvex-") + (name ? name : "test") + "-XXXXXX"))
                            .string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("Can not create a temporary folder for the test");
  g_root = pattern;
  const std::filesystem::path root(g_root);
  for (const char* sub : {"home", "config", "data"})
    std::filesystem::create_directories(root / sub);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  // The last argument 0 keeps a value already set, unlike the three above, which are replaced.
  setenv("XDG_RUNTIME_DIR", root.c_str(), 0);
  return g_root;
}

const std::string& IsolatedRoot()
{
  return g_root;
}

}  // namespace test_support
