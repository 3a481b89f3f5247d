#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "channels/channel_key.h"
#include "channels/orientation.h"
#include "shifts/enum_flag.h"

namespace shifts {

// The largest offset, in mm either way, that a stored or passport shift may take: what the tuning
// dialog can show and set. A value read beyond it is taken at this bound, so that nothing is
// applied behind the dialog's back and a lying file or server cannot widen every walk over the
// recording by a billion millimetres.
inline constexpr int kMaxShift = 1000;

// The offsets a shift mode selects; a mode is a set of them (EnumFlag<EMode>).
enum EMode : int
{
  eModeShift = 1,  // the regular shift
  eModeAlt = 2,    // the alternative shift when the item has one, else the regular shift
  eModeGroup = 4,  // the group shift
};

// Signed per-channel coordinate offsets in millimetres, flattened from a shift table for one mode
// and orientation: one entry per item of the table, zeros included. Negative values are normal.
class Values : public std::map<data::ChannelKey, int>
{
public:
  using std::map<data::ChannelKey, int>::map;
  // The entry of the key, or `def` when there is none.
  int get(const data::ChannelKey& key, int def) const
  {
    auto it = find(key);
    return it == end() ? def : it->second;
  }
};

// The per-channel shift table of a scheme. Stored numbers are the offsets under orientation 0;
// under orientation 1 a non-continuous channel reads and writes them negated (the sign rule), so
// the stored numbers never depend on the orientation. A plain value; GUI thread only.
class Shifts
{
public:
  // The offsets of one channel.
  struct Item
  {
    int32_t shift = 0;           // regular shift, as stored
    std::optional<int32_t> alt;  // alternative shift, as stored; empty until set
    int32_t group = 0;           // group shift, as stored
    bool continues = false;      // MAGNETIC or MULTIMAGNETIC channel: never negated

    Item() = default;
    // Sign: -1 under orientation 1 for a non-continuous item, else +1.
    int sign(data::EOrientation orientation) const;
    // Sum of the selected terms, each times the sign (a mode holding both 1 and 2 counts a shift
    // twice; the empty mode gives 0).
    int get(EnumFlag<EMode> mode, data::EOrientation orientation) const;
    // Stores value times the sign into one part (1 shift, 2 alt, 4 group); other parts: nothing.
    void set(EMode part, int value, data::EOrientation orientation);
    bool operator==(const Item& other) const;
    bool operator!=(const Item& other) const { return !(*this == other); }
  };
  using Items = std::map<data::ChannelKey, Item>;

  Shifts() = default;

  // Removes every item; the orientation stays.
  void Clear() { m_items.clear(); }
  void SetOrientation(data::EOrientation orientation) { m_orientation = orientation; }
  data::EOrientation orientation() const { return m_orientation; }

  // The item's get under the table's orientation; 0 for a key without an item.
  int get(EnumFlag<EMode> mode, const data::ChannelKey& key) const;
  // Adds a zero item for a new key, then the item's set under the table's orientation.
  void set(EMode part, const data::ChannelKey& key, int value);
  // One entry per item: key to the item's get under the table's orientation.
  Values values(EnumFlag<EMode> mode) const;

  const Items& items() const { return m_items; }
  Items& items() { return m_items; }

  // Same items; the orientation is not compared.
  bool operator==(const Shifts& other) const { return m_items == other.m_items; }
  bool operator!=(const Shifts& other) const { return !(*this == other); }

private:
  Items m_items;
  data::EOrientation m_orientation = data::eGenerator;
};

}  // namespace shifts
