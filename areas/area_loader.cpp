/*
 * Collects the channel keys in ordered maps, so that bands come out by ascending rail and then
 * area number, and hands the list to the Calc for layout.
 */
#include "areas/area_loader.h"

#include "areas/calc.h"
#include "areas/desc.h"
#include "channels/channels.h"

#include <map>

namespace areas {

void AreaLoader::load(const std::string& /*scheme*/, const data::Channels& channels, Calc& calc)
{
  std::map<int, std::map<int, data::ChannelKeys>> groups;  // rail -> area number -> keys
  for (const auto& channel : channels.items())
    if (channel.area_num >= 0)
      groups[channel.rail][channel.area_num] += channel.key();

  Desc desc;
  bool first_rail = true;
  for (const auto& [rail, areas_of_rail] : groups) {
    for (const auto& [area_num, keys] : areas_of_rail)
      desc.Push(keys, 1);
    // Inside the loop, so an empty recording gets no line and a single rail has it last.
    if (first_rail)
      desc.PushCoordLine();
    first_rail = false;
  }
  calc.SetDesc(desc, channels);
  calc.SetCentralLineHeight(20);
  calc.ShowCentralLine(true);
}

}  // namespace areas
