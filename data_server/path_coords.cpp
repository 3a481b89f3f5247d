/*
 * Lays out a table of kilometre posts around a recording's range, each gap drawn from the seed and
 * the kilometre number, and translates a track coordinate by finding the last post at or before
 * it.
 */
#include "data_server/path_coords.h"

#include <algorithm>

#include "data_server/track_layout.h"

namespace data_server {
namespace {

int64_t KilometreLength(uint64_t seed, int32_t km)
{
  const uint64_t h = Hash(seed, 10, km);
  // Below 0.2 the kilometre measures 750 to 1,250 m, otherwise 999 to 1,002 m.
  if (Unit(h) < 0.2)
    return 1'000'000 + int64_t(Mix(h) % 500'001) - 250'000;
  return 1'000'000 + int64_t(Mix(h) % 3'001) - 1'000;
}

}  // namespace

PathCoords::PathCoords(uint64_t seed, int64_t start_mm, int64_t end_mm, LinePosition origin)
{
  constexpr int64_t kSpare = 2'000'000;
  const int64_t first_post = start_mm - origin.mm;
  std::vector<Post> before;
  int64_t coord = first_post;
  int32_t km = origin.km;
  while (coord > start_mm - kSpare) {
    --km;
    coord -= KilometreLength(seed, km);
    before.push_back({coord, km});
  }
  m_posts.assign(before.rbegin(), before.rend());
  coord = first_post;
  km = origin.km;
  m_posts.push_back({coord, km});
  while (coord <= end_mm + kSpare) {
    coord += KilometreLength(seed, km);
    ++km;
    m_posts.push_back({coord, km});
  }
}

std::optional<LinePosition> PathCoords::Translate(int64_t coord_mm) const
{
  if (coord_mm < m_posts.front().coord || coord_mm >= m_posts.back().coord)
    return std::nullopt;
  // The bounds check above keeps the result past begin and before end, so the step back is valid;
  // a coordinate exactly on a post gives that kilometre with mm 0.
  const auto it = std::upper_bound(m_posts.begin(), m_posts.end(), coord_mm,
                                   [](int64_t c, const Post& p) { return c < p.coord; });
  const Post& post = *(it - 1);
  return LinePosition{post.km, int32_t(coord_mm - post.coord)};
}

}  // namespace data_server
