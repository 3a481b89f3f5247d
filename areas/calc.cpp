/*
 * Divides a pixel range among stacked bands in proportion to their weights and converts between
 * rows and delays within a band. Edits such as a move, a new filter or a new height end in calc(),
 * which rewrites every band's rows; the queries read those rows. Delay ranges are set apart from
 * that, by update_delays() or SetDelays(), and calc() leaves them alone. Band indices count hidden
 * bands and the line too, whereas SetSizes() and GetHeights() deal in visible bands only.
 */
#include "areas/calc.h"

#include "areas/area_draw.h"
#include "areas/desc.h"
#include "channels/channels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace areas {

Calc::Area::Area(int weight_, const data::ChannelKeys& keys_, bool is_coord_line_)
    : weight(weight_), keys(keys_), is_coord_line(is_coord_line_)
{}

int Calc::Area::delay2y(int delay, bool delays_greater_below) const
{
  if (delay_max == delay_min)
    return top;
  // Sorted bounds, since std::clamp needs low <= high and a range may run backwards.
  const int c = std::clamp(delay, std::min(delay_min, delay_max), std::max(delay_min, delay_max));
  // Rows 100 to 200 with delays 0 to 50: delay 10 lies at row 120 when delays grow downwards, else
  // at 180.
  const int offset = delays_greater_below ? c - delay_min : delay_max - c;
  return top + (bottom - top) * offset / (delay_max - delay_min);
}

int Calc::Area::y2delay(int y, bool delays_greater_below) const
{
  if (bottom == top)
    return delay_min;
  const int c = std::clamp(y, top, bottom);
  // Integer division truncates here and in delay2y(), so a round trip can lose a step: with rows 0
  // to 100 and delays 0 to 30, delay 10 gives row 33, which gives delay 9.
  const int d = (c - top) * (delay_max - delay_min) / (bottom - top);
  return delays_greater_below ? delay_min + d : delay_max - d;
}

bool Calc::Area::is_visible(const std::optional<data::ChannelKeys>& filter) const
{
  // The line passes even while show_central_line is off; calc() then gives it no height. A band
  // without keys shows only when there is no filter.
  if (is_coord_line || !filter)
    return true;
  for (const auto& key : keys)
    if (filter->contains(key))
      return true;
  return false;
}

data::ChannelKeys Calc::Area::get_keys(const std::optional<data::ChannelKeys>& filter) const
{
  return filter ? (keys & *filter) : keys;
}

void Calc::SetDesc(const Desc& desc, const data::Channels& channels)
{
  bands.clear();
  for (const auto& item : desc.items())
    bands.emplace_back(item.weight, item.keys, item.coord_line);
  update_delays(channels);
  calc();
}

void Calc::Clear()
{
  bands.clear();
}

// Unlike Clear(), keeps the bands and collapses them to [0, 0], which GetBar(), GetAreaNum() and
// GetDraw() take as not shown.
void Calc::clear()
{
  for (auto& band : bands)
    band.top = band.bottom = 0;
}

void Calc::ShowCentralLine(bool show)
{
  if (show_central_line == show)
    return;
  show_central_line = show;
  calc();
}

void Calc::SetCentralLineHeight(int height)
{
  if (central_line_height == height)
    return;
  central_line_height = height;
  calc();
}

bool Calc::SetHeight(int top_, int bottom_)
{
  if (top == top_ && bottom == bottom_)
    return false;
  top = top_;
  bottom = bottom_;
  calc();
  return true;
}

void Calc::SetVisibleChannels(const data::ChannelKeys* keys)
{
  if (keys)
    visible = *keys;
  else
    visible.reset();
  calc();
}

data::ChannelKeys Calc::GetVisibleKeys() const
{
  // No filter and an empty filter look the same to the caller.
  return visible ? *visible : data::ChannelKeys();
}

void Calc::calc()
{
  // Comes first so that the early return below, and hidden bands, leave no rows from the previous
  // layout.
  clear();
  double sum = 0;
  bool has_line = false;
  for (const auto& band : bands) {
    if (band.is_coord_line)
      has_line = true;
    else if (band.is_visible(visible))
      sum += std::abs(band.weight);
  }
  int avail = bottom - top;
  if (avail < 1 || sum <= 0)
    return;
  int line_px = 0;
  // The line gets its height only if that is under half the range: 20 px need at least 41.
  // Otherwise it stays in place with no height.
  if (has_line && show_central_line && 2 * central_line_height < avail) {
    line_px = central_line_height;
    avail -= line_px;
  }
  const double scale = avail / sum;
  int base = top;
  int prev = top;
  double acc = 0;
  for (auto& band : bands) {
    if (band.is_coord_line) {
      band.top = prev;
      band.bottom = prev + line_px;
      base += line_px;
      prev += line_px;
    } else if (band.is_visible(visible)) {
      acc += std::abs(band.weight);
      // Rounds the running total instead of each band's share, so errors do not add up and the
      // last band ends at the bottom: three equal weights over 100 px end at 33, 67 and 100. base
      // shifts by the line's height once the line is passed.
      const int end = base + static_cast<int>(std::round(scale * acc));
      band.top = prev;
      band.bottom = end;
      prev = end;
    }
  }
}

void Calc::update_delays(const data::Channels& channels)
{
  for (auto& band : bands) {
    band.note_delays.clear();
    bool first = true;
    for (const auto& key : band.keys) {
      const data::Channel* channel = channels.get(key);
      // Unknown and continuous channels have no say in the range; a band with no others keeps the
      // range it had.
      if (!channel || channel->is_continues())
        continue;
      if (first) {
        band.delay_min = channel->delay_min;
        band.delay_max = channel->delay_max;
        // Only the first channel that counts decides on the mark, and the sign of its alpha does
        // not matter.
        const int alpha = std::abs(channel->alpha);
        if (alpha >= 38 && alpha <= 46)
          band.note_delays.insert(140);
        first = false;
      } else {
        band.delay_min = std::min(band.delay_min, channel->delay_min);
        band.delay_max = std::max(band.delay_max, channel->delay_max);
      }
    }
  }
}

bool Calc::SetSizes(const std::vector<int>& px)
{
  std::size_t count = 0;
  double sum = 0;
  for (const auto& band : bands)
    if (band.is_visible(visible)) {
      ++count;
      sum += std::abs(band.weight);
    }
  // One height per visible band, the line included, in the order GetHeights() returns them; a
  // refused call leaves the weights as they were.
  if (px.empty() || px.size() != count)
    return false;
  long long total = 0;
  for (int v : px)
    total += v;
  if (sum <= 0 || total <= 0)
    return false;
  std::size_t k = 0;
  // Keeps the sum of the visible weights, so hidden bands hold their proportion to them: weights 1
  // and 3 dragged to 100 px each become 2 and 2.
  for (auto& band : bands)
    if (band.is_visible(visible))
      band.weight = px[k++] * (sum / static_cast<double>(total));
  calc();
  return true;
}

bool Calc::MoveArea(std::size_t from, std::size_t to, bool after)
{
  std::size_t target = to;
  // The target is the index once the band has been taken out: moving 0 before 2 gives 1, moving 3
  // after 1 gives 2.
  if (from < to && !after)
    target = to - 1;
  else if (to < from && after)
    target = to + 1;
  if (std::max(from, target) >= bands.size())
    return false;
  Area moved = std::move(bands[from]);
  bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(from));
  bands.insert(bands.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
  calc();
  return true;
}

bool Calc::MoveChannel(const data::ChannelKey& key, std::size_t from, std::size_t to)
{
  if (std::max(from, to) >= bands.size() || bands[to].is_coord_line)
    return false;
  // Remove, then add: in the other order a move onto the same band would lose the key.
  bands[from].keys -= key;
  bands[to].keys += key;
  calc();
  return true;
}

void Calc::InsertNew(std::size_t index)
{
  // An index past the end appends. The new band gets its rows at the next calc().
  const std::size_t at = std::min(index, bands.size());
  bands.insert(bands.begin() + static_cast<std::ptrdiff_t>(at), Area(1, {}, false));
}

void Calc::HideAnother(std::size_t index)
{
  if (index < bands.size()) {
    // Copied out first, because clear() destroys the original.
    Area kept = bands[index];
    bands.clear();
    bands.push_back(std::move(kept));
  } else {
    bands.clear();
  }
  show_central_line = false;
  calc();
}

void Calc::SetDelays(const std::vector<Bar>& delays, const std::vector<std::set<int>>& marks)
{
  // Bands beyond the shorter list keep their delays and marks.
  const std::size_t n = std::min({delays.size(), marks.size(), bands.size()});
  for (std::size_t i = 0; i < n; ++i) {
    bands[i].delay_min = delays[i].a;
    bands[i].delay_max = delays[i].b;
    bands[i].note_delays = marks[i];
  }
}

data::ChannelKeys Calc::GetKeys(std::size_t index) const
{
  if (index >= bands.size())
    return {};
  return bands[index].get_keys(visible);
}

bool Calc::IsCoordBar(std::size_t index) const
{
  return index < bands.size() && bands[index].is_coord_line;
}

std::optional<std::size_t> Calc::GetArea(const data::ChannelKey& key) const
{
  // Ignores the filter, so the band found may be hidden.
  for (std::size_t i = 0; i < bands.size(); ++i)
    if (bands[i].keys.contains(key))
      return i;
  return std::nullopt;
}

std::optional<std::size_t> Calc::GetAreaNum(int y, int* delay, bool delays_greater_below) const
{
  if (delay)
    *delay = 0;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const Area& band = bands[i];
    // A hidden or collapsed band keeps [0, 0]; it must not take row 0 from the band shown there.
    if (band.top >= band.bottom || y < band.top || y > band.bottom)
      continue;
    // Both ends of a band count as inside, so a shared row goes to the upper band: with 0 to 50
    // and 50 to 100, row 50 is in the first. On the line the delay stays 0.
    if (delay && !band.is_coord_line)
      *delay = band.y2delay(y, delays_greater_below);
    return i;
  }
  return std::nullopt;
}

std::optional<int> Calc::GetDelayPosition(std::size_t index, int delay,
                                          bool delays_greater_below) const
{
  if (index >= bands.size())
    return std::nullopt;
  return bands[index].delay2y(delay, delays_greater_below);
}

std::optional<Calc::Bar> Calc::GetBar(std::size_t index, Bar* delays) const
{
  if (index >= bands.size())
    return std::nullopt;
  const Area& band = bands[index];
  // On this path *delays is left untouched.
  if (band.top >= band.bottom || !band.is_visible(visible))
    return std::nullopt;
  if (delays)
    *delays = Bar(band.delay_min, band.delay_max);
  return Bar(band.top, band.bottom);
}

std::optional<Calc::Bar> Calc::GetCentralLine() const
{
  for (const auto& band : bands)
    if (band.is_coord_line)
      return Bar(band.top, band.bottom);
  return std::nullopt;
}

std::vector<int> Calc::GetHeights() const
{
  std::vector<int> heights;
  for (const auto& band : bands)
    if (band.is_visible(visible))
      heights.push_back(band.bottom - band.top);
  return heights;
}

std::vector<int> Calc::GetLines() const
{
  // The set sorts the rows and merges the edge that neighbours share.
  std::set<int> rows;
  for (const auto& band : bands)
    if (band.is_visible(visible)) {
      rows.insert(band.top);
      rows.insert(band.bottom);
    }
  return {rows.begin(), rows.end()};
}

std::vector<int> Calc::GetLinesNotes(bool delays_greater_below) const
{
  std::set<int> rows;
  for (const auto& band : bands)
    for (int mark : band.note_delays)
      rows.insert(band.delay2y(mark, delays_greater_below));
  return {rows.begin(), rows.end()};
}

std::vector<Calc::Bar> Calc::GetDelays() const
{
  std::vector<Bar> delays;
  for (const auto& band : bands)
    delays.emplace_back(band.delay_min, band.delay_max);
  return delays;
}

std::vector<std::set<int>> Calc::GetNoteDelays() const
{
  std::vector<std::set<int>> marks;
  for (const auto& band : bands)
    marks.push_back(band.note_delays);
  return marks;
}

bool Calc::IsAbove(std::size_t index) const
{
  // Goes by index alone, not by where the line is: of 5 bands, 0 to 2 count as above.
  return 2 * index < bands.size();
}

void Calc::GetDraw(bool delays_greater_below, Draw& draw) const
{
  draw.height = bottom - top;
  draw.delays_greater_below = delays_greater_below;
  draw.lines = GetLines();
  draw.note_lines = GetLinesNotes(delays_greater_below);
  for (const auto& band : bands) {
    if (band.is_coord_line)
      continue;
    // Rows and delays are tested separately: a hidden band adds no positions but still adds its
    // delays. Keys go in unfiltered.
    if (band.top < band.bottom)
      for (const auto& key : band.keys)
        draw.positions.emplace_back(key, band.top, band.bottom);
    if (band.delay_min < band.delay_max)
      for (const auto& key : band.keys)
        draw.delays.emplace_back(key, band.delay_min, band.delay_max);
  }
}

}  // namespace areas
