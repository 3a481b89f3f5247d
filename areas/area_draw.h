#pragma once

#include "channels/channel_key.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace areas {

// The band geometry of one paint, as the tile renderers look it up by channel: the rows of each
// channel's band, the delays its band spans, and the rows of the solid band borders and dotted mark
// lines. Filled once by Calc::GetDraw and not changed afterwards; its bytes enter the tile key
// (update_hash), so any change of band geometry gives new tiles. Rows are the view's device pixel
// rows, 0 at the top.
class Draw
{
public:
  using Entry = std::tuple<data::ChannelKey, int, int>;

  int GetHeight() const { return height; }
  // Solid border rows (true) or dotted mark rows (false).
  const std::vector<int>& GetLines(bool solid) const { return solid ? lines : note_lines; }
  // (top, bottom) rows of the band holding the key; none when its band has no height.
  std::optional<std::pair<float, float>> GetPosition(const data::ChannelKey& key) const;
  // (delay at the band's top edge, delay at its bottom edge), both raised by offset; none when the
  // band's delay range is empty.
  std::optional<std::pair<float, float>> GetDelays(const data::ChannelKey& key, int offset) const;
  // Feeds the snapshot's bytes to the callback: delays_greater_below, lines, note_lines, then
  // (rail, num, top, bottom) per position and (rail, num, min, max) per delay entry, all as
  // 4-byte little-endian integers. An empty callback throws std::bad_function_call.
  void update_hash(std::function<void(const void*, std::size_t)>&& callback) const;

  int height = 0;
  bool delays_greater_below = false;
  std::vector<int> lines;
  std::vector<int> note_lines;
  std::vector<Entry> positions;
  std::vector<Entry> delays;

private:
  static std::optional<std::pair<float, float>> by_key(const std::vector<Entry>& list,
                                                       const data::ChannelKey& key, int offset);
};

}  // namespace areas
