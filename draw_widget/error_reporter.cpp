/*
 * Site and text form one key, so the same text from two sites is written twice.
 */
#include "draw_widget/error_reporter.h"

#include <iostream>

namespace draw_widget {

bool ErrorReporter::Report(const std::string& site, const std::string& text)
{
  std::string line = site + ": " + text;
  if (m_seen.count(line) != 0)
    return false;
  // Emptied before the insert, which keeps the set within its limit.
  if (m_seen.size() >= kRemembered)
    m_seen.clear();
  std::cerr << line << std::endl;
  m_seen.insert(std::move(line));
  ++m_written;
  return true;
}

}  // namespace draw_widget
