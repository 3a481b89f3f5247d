#pragma once

#include <functional>
#include <string>

#include <Qt>

#include "channels/channel_key.h"

class QDrag;

namespace areas {

// What the band panel takes from the application shell, behind a narrow seam so that the panel
// can be built and tested without the application.
//
// Channel description: the hardware-settings description of a channel shown in its label's tool
// tip (UTF-8, HTML allowed; markup that would load a resource is shown literally, see
// safe_rich_text.h). The shell installs its source once at start-up; until then (and after
// Reset) every description is empty and no tool tip is shown.
//
// Drag runner: runs a drag the panel has prepared and returns when it ends, with the action
// taken. By default QDrag::exec with the move action, which runs a nested event loop; tests
// install a runner that captures the payload, pixmap and hot spot and delivers drops by hand.
// The drag belongs to the pane that starts it and outlives the runner's return.
//
// GUI thread only.
class PanelServices
{
public:
  using DescSource = std::function<std::string(const data::ChannelKey&)>;
  using DragRunner = std::function<Qt::DropAction(QDrag&)>;

  static void Install(DescSource desc);
  // Removes the description source.
  static void Reset();
  // An empty runner puts the default back.
  static void SetDragRunner(DragRunner runner);

  static std::string ChannelDesc(const data::ChannelKey& key);
  static Qt::DropAction RunDrag(QDrag& drag);
};

}  // namespace areas
