/*
 * Builds two steps that drive the viewer through its main window and the Application. Both
 * closures hold app by reference and the second also holds this, so the step list must not outlive
 * either. The second step relies on the first having put the video window up.
 */
#include "stall_video_steps.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "app/application.h"
#include "app/main_window_form.h"
#include "app/mainwindow.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "show_video/show_video_dlg.h"

namespace bench_app {

MainWindow* main_window()
{
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<MainWindow*>(widget))
      return window;
  return nullptr;
}

namespace {

// The place in the middle of the view, in the first band.
int middle()
{
  const auto [left, right] = main_window()->ui->widget_data_draw->GetCoords();
  return static_cast<int>((left + right) / 2);
}

}  // namespace

std::vector<StallStep> VideoConnectingSteps::Steps(Application& app)
{
  return {
      {"video window",
       [&app] {
         auto* video = main_window()->findChild<show_video::ShowVideoDlg*>();
         // findChild gives null until the dialog has been made, so the channel choice is restored
         // only on an existing one.
         if (video)
           video->restoreCheckedChannels({QStringLiteral("0")});
         if (!video || !video->isVisible())
           main_window()->ui->actionShowVideo->trigger();
         app.onCursorPos(0, middle(), 40);
       }},
      {"close, video stream connecting",
       [this, &app] {
         m_relay.Cut();
         app.onCursorPos(0, middle() + 5000, 40);
         // The step returns at once and the close runs from the event loop; with app as context,
         // the timer is dropped if app goes first.
         QTimer::singleShot(300, &app, [&app] { app.ClosePsp(); });
       }},
  };
}

}  // namespace bench_app
