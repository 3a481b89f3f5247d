/*
 * Builds the band list by appending, so call order is band order.
 */
#include "areas/desc.h"

namespace areas {

void Desc::Push(const data::ChannelKeys& keys, int weight)
{
  m_items.push_back({keys, weight, false});
}

void Desc::PushCoordLine()
{
  m_items.push_back({{}, 0, true});
}

}  // namespace areas
