// Not a test: measures, as a user would feel it, how long the window stops answering while it
// opens a 20 km recording, zooms out to the 1 km scale and pages through it, with a data server
// that answers every GetData late (or never) and every other call at once; then it shows the video
// window and closes while a frame's stream still connects. A timer beats every
// 10 ms on the window's thread; the longest gap between two beats in each step is that step's
// longest stall. Run under an X server:
//   app_stall_bench [GetData delay ms, 0: never (2500)] [pages (3)] [seconds a step (15)]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/application.h"
#include "app/main_window_form.h"
#include "app/mainwindow.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"
#include "openGL_primitives/keep_gl_drivers.h"
#include "settings/settings.h"
#include "support/altering_proxy.h"
#include "support/test_environment.h"

#include "stall_video_steps.h"

namespace {

MainWindow* main_window()
{
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<MainWindow*>(widget))
      return window;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
  test_support::IsolateUserFolders();
  QApplication::setOrganizationName("Kestrin");
  QApplication::setApplicationName("Quorvex");
  QApplication app(argc, argv);
  const int delay_ms = argc > 1 ? std::atoi(argv[1]) : 2500;
  const int pages = argc > 2 ? std::atoi(argv[2]) : 3;
  const int step_ms = (argc > 3 ? std::atoi(argv[3]) : 15) * 1000;

  data_server::TestServer server;
  test_support::AlteringProxy proxy(server.host(), server.port());
  std::mutex mutex;
  std::condition_variable stop_waiting;
  bool stopping = false;
  proxy.SetAlter("GetData", [&](google::protobuf::Message&) {
    std::unique_lock lock(mutex);
    if (delay_ms > 0)
      stop_waiting.wait_for(lock, std::chrono::milliseconds(delay_ms), [&] { return stopping; });
    else
      stop_waiting.wait(lock, [&] { return stopping; });
  });

  ApplicationEnv env;
  env.dialogs.warning = [](QWidget*, const QString& title, const QString& text) {
    std::cerr << "box " << title.toStdString() << ": " << text.toStdString() << "\n";
  };
  auto controller = std::make_unique<Application>(app, env);
  GeneralProperties& general = Application::settings_user().generalProperties();
  // Through a relay that can lose the connection for good (the video steps).
  bench_app::VideoConnectingSteps video(proxy.port());
  general.proxyHost = QString::fromStdString(video.host());
  general.proxyPort = video.port();

  QElapsedTimer clock;
  clock.start();
  qint64 last_beat = 0;
  qint64 longest = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last_beat);
    last_beat = now;
  });
  beat.start(10);

  const std::string passport = server.passport("long_20km.xml");
  std::vector<std::pair<std::string, std::function<void()>>> steps{
      {"open", [&] { controller->OpenPsp(QString::fromStdString(passport)); }},
      {"scale 1 km", [] { main_window()->ui->widget_data_draw->SetScale(1000000); }},
  };
  for (int i = 1; i <= pages; ++i)
    steps.emplace_back("page " + std::to_string(i),
                       [] { main_window()->ui->actionPageNext->trigger(); });
  for (auto& video_step : video.Steps(*controller))
    steps.push_back(std::move(video_step));

  size_t next = 0;
  QTimer step;
  step.setSingleShot(true);
  std::string running;
  QObject::connect(&step, &QTimer::timeout, [&] {
    if (!running.empty())
      std::cout << running << ": longest stall " << longest << " ms, GetData calls "
                << proxy.Calls("GetData") << std::endl;
    if (next == steps.size()) {
      QApplication::quit();
      return;
    }
    running = steps[next].first;
    last_beat = clock.elapsed();
    longest = 0;
    steps[next++].second();
    step.start(step_ms);
  });
  step.start(1000);
  QApplication::exec();

  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stop_waiting.notify_all();
  controller.reset();
  openGL_primitives::keep_gl_drivers_loaded();
  return 0;
}
