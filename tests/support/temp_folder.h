/*
 * The constructor has mkdtemp create and name the folder and the destructor deletes the tree, so
 * the folder lives as long as its object, which cannot be copied.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace test_support {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
  TempFolder()
  {
    // mkdtemp writes the chosen name over the six X's, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("Can not create a temporary folder");
    m_path = pattern;
  }
  ~TempFolder()
  {
    // Errors go to ec and are dropped, since an exception leaving a destructor would end the
    // program.
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

}  // namespace test_support
