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
  // While set, runs the modal dialogs the viewer builds in place of their modal loop.
  std::function<int(QDialog*)> exec;
  // While set, is handed the dialogs the viewer shows without a modal loop (the record editor)
  // in place of showing them.
  std::function<void(QDialog*)> open;
  data_server::TestServer server;
  std::unique_ptr<Application> app;
  MainWindow* window = nullptr;

  ViewerShell();

  // Builds the controller and its main window again from `env` (its dialogs run as the shell's
  // do), as the program would start with it: what a benchmark compares is handed in, not set
  // for the whole process.
  void Restart(ApplicationEnv env);

  DrawDataWidget& view();
  // One painted frame of the data view, finished on the GPU side.
  void frame();
  // The viewer's requests to the server since its counters were last reset.
  int64_t requests();

private:
  void start(ApplicationEnv env);
};

}  // namespace bench_support
