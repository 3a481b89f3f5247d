#pragma once

// The stall bench's steps around the video window: it shows the first camera, then the
// connection to the server is lost and every new one is taken and never answered (a host that
// went away behind a router that still accepts, or a reconnect after an outage), the cursor moves
// so that the window asks for a frame, whose stream then waits for its connection, and the
// recording is closed while it waits.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/tcp_relay.h"

class Application;
class MainWindow;

namespace bench_app {

// The viewer's main window among the top-level widgets; null before it is made.
MainWindow* main_window();

using StallStep = std::pair<std::string, std::function<void()>>;

class VideoConnectingSteps
{
public:
  // Relays the viewer's calls to the server at `server_port`; the viewer is to be pointed at
  // port().
  explicit VideoConnectingSteps(int server_port) : m_relay(server_port) {}
  int port() const { return m_relay.port(); }
  std::string host() const { return m_relay.host(); }
  // The relay, for the steps that lose the server while the window is idle.
  test_support::TcpRelay& relay() { return m_relay; }

  // "video window": shows the video window on its first camera at the recording's start.
  // "close, video stream connecting": the cut, the cursor move, and the close 300 ms later.
  std::vector<StallStep> Steps(Application& app);

private:
  test_support::TcpRelay m_relay;
};

}  // namespace bench_app
