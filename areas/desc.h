#pragma once

#include "channels/channel_key.h"

#include <vector>

namespace areas {

// The description a band layout is built from: the bands in order, each with its channels and
// weight, and the central coordinate line among them.
class Desc
{
public:
  struct Area
  {
    data::ChannelKeys keys;
    int weight = 0;
    bool coord_line = false;
  };

  // Appends a channel band.
  void Push(const data::ChannelKeys& keys, int weight);
  // Appends the central line: no keys, weight 0.
  void PushCoordLine();

  const std::vector<Area>& items() const { return m_items; }
  bool empty() const { return m_items.empty(); }

private:
  std::vector<Area> m_items;
};

}  // namespace areas
