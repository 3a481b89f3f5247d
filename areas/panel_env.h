#pragma once

#include <functional>
#include <string>

#include <QDrag>

#include "channels/channel_key.h"

namespace areas {

// What the band panel takes from its surroundings, so that the panel can be built and tested
// without the application. An empty member gives the default, so a panel with `PanelEnv{}` works.
// GUI thread only.
struct PanelEnv
{
  // The hardware-settings description of a channel shown in its label's tool tip (UTF-8, HTML
  // allowed; markup that would load a resource is shown literally, see safe_rich_text.h).
  // Empty: every description is empty and no tool tip is shown.
  std::function<std::string(const data::ChannelKey&)> channel_desc;
  // Runs a drag the panel has prepared and returns when it ends, with the action taken. Empty:
  // QDrag::exec with the move action, which runs a nested event loop; tests capture the payload,
  // pixmap and hot spot and deliver drops by hand. The drag belongs to the pane that starts it
  // and outlives the runner's return.
  std::function<Qt::DropAction(QDrag&)> run_drag;

  std::string ChannelDesc(const data::ChannelKey& key) const
  {
    return channel_desc ? channel_desc(key) : std::string();
  }
  Qt::DropAction RunDrag(QDrag& drag) const
  {
    return run_drag ? run_drag(drag) : drag.exec(Qt::MoveAction);
  }
};

}  // namespace areas
