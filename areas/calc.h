#pragma once

#include "channels/channel_key.h"

#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace data {
class Channels;
}

namespace areas {

class Desc;
class Draw;

// The band layout of a data view: horizontal bands of channels top to bottom, each with a weight,
// a delay range and mark delays, and the central coordinate line among them; a filter of visible
// channels; and the pixel extent to fill. Pixel ranges are derived: every change of extent, line
// settings, filter, weights or band order lays all bands out again (InsertNew and SetDelays do
// not).
//
// A band is shown (takes height and draws) when it is the line, when no filter is set, or when at
// least one of its keys passes the filter. A band that is not shown keeps the range [0, 0].
// Band indices count every band, the line and hidden bands included.
//
// A plain value copied whole between its holders; GUI thread. No operation reports errors:
// out-of-range indices give false, none or an empty result.
class Calc
{
public:
  // An interval {a, b}: a pixel range (first row, end row) or a delay range (min, max).
  struct Bar
  {
    Bar() = default;
    Bar(int a_, int b_) : a(a_), b(b_) {}
    int height() const { return b - a; }
    bool operator==(const Bar& other) const { return a == other.a && b == other.b; }
    int a = 0;
    int b = 0;
  };

  struct Area
  {
    Area(int weight_, const data::ChannelKeys& keys_, bool is_coord_line_);

    // Row of a delay: the delay clamped to the range; delay_min at the top when
    // delays_greater_below, else delay_max at the top.
    int delay2y(int delay, bool delays_greater_below) const;
    // Delay of a row (clamped to the band); delay_min for a band without height.
    int y2delay(int y, bool delays_greater_below) const;
    bool is_visible(const std::optional<data::ChannelKeys>& visible) const;
    data::ChannelKeys get_keys(const std::optional<data::ChannelKeys>& visible) const;

    double weight;  // only its absolute value counts; ignored for the line
    data::ChannelKeys keys;
    bool is_coord_line;
    int top = 0;
    int bottom = 0;
    int delay_min = 0;
    int delay_max = 0;
    std::set<int> note_delays;
  };

  Calc() = default;

  // Replaces the bands by the description's; takes delay ranges and marks from the channels.
  void SetDesc(const Desc& desc, const data::Channels& channels);
  // Removes every band (extent, line settings and filter stay).
  void Clear();
  // Sets every band's pixel range to [0, 0].
  void clear();
  void ShowCentralLine(bool show);
  void SetCentralLineHeight(int height);
  // Returns true when the extent changed.
  bool SetHeight(int top, int bottom);
  std::pair<int, int> GetHeight() const { return {top, bottom}; }
  // A set sets the filter to a copy of it; null removes the filter.
  void SetVisibleChannels(const data::ChannelKeys* keys);
  data::ChannelKeys GetVisibleKeys() const;

  // New weights from the pixel heights of the shown bands, in order, the line included. False,
  // changing nothing, when the count does not match or nothing can be scaled.
  bool SetSizes(const std::vector<int>& px);
  // Moves band from before band to, or after it (a drop on its lower half).
  bool MoveArea(std::size_t from, std::size_t to, bool after);
  bool MoveChannel(const data::ChannelKey& key, std::size_t from, std::size_t to);
  void InsertNew(std::size_t index);
  void HideAnother(std::size_t index);
  // Delay ranges and marks per band; marks must have an entry for every delay applied.
  void SetDelays(const std::vector<Bar>& delays, const std::vector<std::set<int>>& marks);

  std::size_t GetAreaCount() const { return bands.size(); }
  data::ChannelKeys GetKeys(std::size_t index) const;
  bool IsCoordBar(std::size_t index) const;
  std::optional<std::size_t> GetArea(const data::ChannelKey& key) const;
  // The shown band under row y (a border row belongs to the upper band) and, through delay, the
  // delay there.
  std::optional<std::size_t> GetAreaNum(int y, int* delay, bool delays_greater_below) const;
  std::optional<int> GetDelayPosition(std::size_t index, int delay,
                                      bool delays_greater_below) const;
  std::optional<Bar> GetBar(std::size_t index, Bar* delays) const;
  std::optional<Bar> GetCentralLine() const;
  std::vector<int> GetHeights() const;
  std::vector<int> GetLines() const;
  std::vector<int> GetLinesNotes(bool delays_greater_below) const;
  std::vector<Bar> GetDelays() const;
  std::vector<std::set<int>> GetNoteDelays() const;
  bool IsAbove(std::size_t index) const;
  // Fills a snapshot for one paint.
  void GetDraw(bool delays_greater_below, Draw& draw) const;

  int central_line_height = 0;
  int top = -1;
  int bottom = -1;
  bool show_central_line = false;
  std::vector<Area> bands;
  std::optional<data::ChannelKeys> visible;

private:
  void calc();
  void update_delays(const data::Channels& channels);
};

}  // namespace areas
