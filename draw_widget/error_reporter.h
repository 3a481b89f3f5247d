#pragma once

#include <cstddef>
#include <exception>
#include <set>
#include <string>

namespace draw_widget {

// Writes the failures that the data view survives (OpenGL set-up, tiles, path coordinates,
// selection descriptions) on the standard error stream, one line per distinct message: a view
// repaints many times a second, and a failing server would otherwise flood the stream.
// A line reads "<site>: <text>". At most kRemembered distinct lines are remembered; past that,
// repeats of older lines may be written again rather than memory growing without bound.
// GUI thread only.
class ErrorReporter
{
public:
  static constexpr size_t kRemembered = 256;

  // Returns true when the line was written, false when it had been written before.
  bool Report(const std::string& site, const std::string& text);
  // The failure handler of utils::guarded_with that reports under `site`: the view's slots and
  // paint steps run inside it, so that a failing server repaints without flooding the stream.
  auto At(std::string site)
  {
    return [this, site = std::move(site)](const std::exception& e) { Report(site, e.what()); };
  }

  // Number of distinct lines written so far.
  size_t written() const { return m_written; }

private:
  std::set<std::string> m_seen;
  size_t m_written = 0;
};

}  // namespace draw_widget
