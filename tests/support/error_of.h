#pragma once

#include <exception>
#include <functional>
#include <string>

namespace test_support {

// The text of the std::exception that `step` throws, or "<no error>": a failure's exact text in
// one EXPECT_EQ.
inline std::string error_of(const std::function<void()>& step)
{
  try {
    step();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace test_support
