#pragma once

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace test_support {

// An environment variable changed for a scope: what it held, or that it was not set, comes back
// when the scope ends, however the test leaves it (a failed ASSERT included). Changes within the
// scope (set, unset) are undone all the same.
class ScopedEnv
{
public:
  // Sets `name` to `value`.
  ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name)) { set(value); }
  // Leaves `name` as it is until set or unset.
  explicit ScopedEnv(std::string name) : m_name(std::move(name))
  {
    if (const char* value = std::getenv(m_name.c_str()))
      m_saved = value;
  }
  ~ScopedEnv()
  {
    if (m_saved)
      setenv(m_name.c_str(), m_saved->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& value)
  {
    if (setenv(m_name.c_str(), value.c_str(), 1) != 0)
      throw std::runtime_error("Can not set " + m_name);
  }
  void unset() { unsetenv(m_name.c_str()); }

  // What the variable held before the scope (nothing when it was not set).
  const std::optional<std::string>& saved() const { return m_saved; }

private:
  std::string m_name;
  std::optional<std::string> m_saved;
};

}  // namespace test_support
