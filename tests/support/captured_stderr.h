#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace test_support {

// Standard error captured while it lives (gtest's CaptureStderr), for a case that provokes
// failures the program writes there. Take ends the capture and gives the text. A case that leaves
// early (a failed ASSERT) ends it in the destructor and writes what was captured, which may tell
// why: gtest allows one capture at a time and aborts the next case that starts one while this is
// still open.
class CapturedStderr
{
public:
  CapturedStderr() { testing::internal::CaptureStderr(); }
  ~CapturedStderr()
  {
    if (!m_taken)
      std::cerr << testing::internal::GetCapturedStderr();
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  // The text written since the capture began; the capture ends (later calls give nothing).
  std::string Take()
  {
    if (m_taken)
      return {};
    m_taken = true;
    return testing::internal::GetCapturedStderr();
  }

private:
  bool m_taken = false;
};

}  // namespace test_support
