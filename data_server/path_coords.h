#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace data_server {

// Kilometre and millimetre of the railway line.
struct LinePosition
{
  int32_t km = 0;
  int32_t mm = 0;
};

// Translation of track coordinates into path coordinates. Kilometre posts stand at uneven
// distances (most kilometres are a little longer or shorter than 1000 m, a few much more so).
// The table covers the recording's range with two kilometres to spare on each side; coordinates
// beyond it have no path coordinate. Immutable after construction, so safe from any thread.
class PathCoords
{
public:
  // `origin` is the path coordinate of the track coordinate `start_mm`.
  PathCoords(uint64_t seed, int64_t start_mm, int64_t end_mm, LinePosition origin);

  std::optional<LinePosition> Translate(int64_t coord_mm) const;

private:
  struct Post
  {
    int64_t coord;  // track coordinate of the kilometre post
    int32_t km;
  };
  std::vector<Post> m_posts;  // ascending; the last one only closes the table
};

}  // namespace data_server
