#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/application.h"
#include "data_server/test_server.h"

class DrawDataWidget;
class MainWindow;
class QDialog;

namespace bench_support {

// The viewer as it starts, over the bundled data server started in-process: the controller and
// its main window at 1600 x 900, shown, with the server as the data source. Needs the
// QApplication.
struct ViewerShell
{
  // While set, runs the modal dialogs the viewer builds (the record editor, say) in place of
  // their modal loop.
  std::function<int(QDialog*)> exec;
  data_server::TestServer server;
  std::unique_ptr<Application> app;
  MainWindow* window = nullptr;

  ViewerShell();

  DrawDataWidget& view();
  // One painted frame of the data view, finished on the GPU side.
  void frame();
  // The viewer's requests to the server since its counters were last reset.
  int64_t requests();
};

}  // namespace bench_support
