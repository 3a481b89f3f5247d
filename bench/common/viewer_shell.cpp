/*
 * Starts the controller, points its settings at the in-process server and finds the main window
 * among the top-level widgets. The constructor and Restart share start(), so both give the same
 * set-up apart from the environment handed in.
 */
#include "common/viewer_shell.h"

#include <cstdio>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "utils/dialogs.h"
#include "app/main_window_form.h"
#include "app/mainwindow.h"
#include "common/finished_frame.h"
#include "data_server/test_control.h"
#include "draw_widget/draw_data_widget.h"
#include "settings/settings.h"
#include "utils/text_conversion.h"

namespace bench_support {

ViewerShell::ViewerShell()
{
  start({});
}

void ViewerShell::Restart(ApplicationEnv env)
{
  // The window belongs to the old viewer, so the pointer is cleared, and the old controller is
  // gone before a new one is built.
  window = nullptr;
  app.reset();
  start(std::move(env));
}

void ViewerShell::start(ApplicationEnv env)
{
  // The hooks look at exec and open on each call, so a benchmark can set or clear them after the
  // start. They capture this, so the shell must stay where it is.
  env.dialogs.exec = [this](QDialog* dialog) { return exec ? exec(dialog) : dialog->exec(); };
  env.dialogs.open = [this](QDialog* dialog) {
    if (open)
      open(dialog);
    else
      utils::Dialogs{}.Open(dialog);
  };
  app = std::make_unique<Application>(*qApp, std::move(env));
  GeneralProperties& general = Application::settings_user().generalProperties();
  general.proxyHost = utils::from_utf8(server.host());
  general.proxyPort = server.port();
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<MainWindow*>(widget))
      window = w;
  window->resize(1600, 900);
  if (!QTest::qWaitForWindowExposed(window))
    std::fprintf(stderr, "the main window was not exposed: figures measure an unexposed one\n");
}

DrawDataWidget& ViewerShell::view()
{
  return *window->ui->widget_data_draw;
}

void ViewerShell::frame()
{
  PaintFinishedFrame(view());
}

int64_t ViewerShell::requests()
{
  int64_t total = 0;
  // The server counts by method name, so a call missing from this list is not in the total.
  for (const char* method : {"OpenData", "CloseData", "GetDataInfo", "GetDataRange", "GetData",
                             "GetNotebook", "GetPathCoord"})
    total += server.control().Calls(method);
  return total;
}

}  // namespace bench_support
