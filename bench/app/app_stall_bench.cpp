// Not a test: measures, as a user would feel it, how long the window stops answering while it
// opens a 20 km recording, zooms out to the 1 km scale, pages through it, hovers over the position
// slider (a preview at 16 places in 6.4 s) and jumps from it, with a data server that answers
// every GetData late (or never) and every other call at once. A timer beats every 10 ms on the
// window's thread; the longest gap between two beats in each step is that step's longest stall.
// The opening steps come first (stall_opening_steps.h): every call of an opening at 2 s,
// GetDataRange at 7 s, a Close during an opening. Each step also gives the GetData calls sent and
// the blocks they asked for that the open recording had not asked for before, the data view's
// paints and the window thread's CPU time, and for the steps that show a new view: when its last
// block was answered, when the view was first drawn without grey (a frame with every tile whole),
// and the time between the two. At the end, the GetData calls per distinct block, a block being
// one of an opening of the recording (stall_block_tally.h): 1 when no block is asked for twice.
// With a GetData that never answers the steps after the openings are the opening and 30 s of
// waiting with no input. Then the known-data list, whose GetKnownData answers late, a note record
// asked for twice 0.7 s apart (the second place wins), a notebook report whose opener stays running
// (as xdg-open does in front of a browser it started), which the window must not wait for; 20 s
// idle (how often the window's thread wakes) and the server lost while idle (when the notice
// shows, stall_idle_steps.h); last, the video window and a close while a frame's stream still
// connects. Run under an X server:
//   app_stall_bench [GetData delay ms, 0: never (2500)] [pages (3)] [seconds a step (15)]
//                   [GetData served at once, as by a server with that many workers (0: all)]
//                   [GetKnownData delay ms (5000)]
//                   [cores of the server, its proxy and relay, such as 4,5 (none: the window's)]
// Given cores of its own, the server side stays off the window's cores as a server on a machine of
// its own does (stall_server_cores.h); give the bench's process both sets (taskset -c 2,3,4,5).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <grpc/grpc.h>

#include "app/application.h"
#include "app/main_window_form.h"
#include "app/mainwindow.h"
#include "app/status_bar.h"
#include "areas/calc.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_widget_drawer.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_dlg.h"
#include "openGL_primitives/keep_gl_drivers.h"
#include "settings/settings.h"
#include "stall_opening_steps.h"
#include "support/altering_proxy.h"
#include "support/scoped_env.h"
#include "support/test_environment.h"
#include "stall_block_tally.h"
#include "utils/dialogs.h"
#include "stall_idle_steps.h"
#include "utils/text_conversion.h"
#include "widgets/data_position_widget.h"

#include "stall_server_cores.h"
#include "stall_video_steps.h"

namespace {

using bench_app::main_window;

// A stand-in for xdg-open that notes its process and stays until it is killed; PATH finds it
// first while the bench runs.
class StayingOpener
{
public:
  explicit StayingOpener(const std::filesystem::path& folder)
      : m_bin(folder / "opener-bin"), m_pid_file(m_bin / "pid")
  {
    std::filesystem::create_directories(m_bin);
    std::ofstream(m_bin / "xdg-open")
        << "#!/bin/sh\necho $$ > '" << m_pid_file.string() << "'\nexec sleep 600\n";
    std::filesystem::permissions(m_bin / "xdg-open", std::filesystem::perms::owner_all);
    m_path.set(m_bin.string() + ":" + m_path.saved().value_or(""));
  }
  ~StayingOpener()
  {
    int pid = 0;
    std::ifstream(m_pid_file) >> pid;
    if (pid > 0)
      ::kill(pid, SIGTERM);
  }
  // Whether the window started it.
  bool started() const { return std::filesystem::exists(m_pid_file); }
  StayingOpener(const StayingOpener&) = delete;
  StayingOpener& operator=(const StayingOpener&) = delete;

private:
  std::filesystem::path m_bin;
  std::filesystem::path m_pid_file;
  test_support::ScopedEnv m_path{"PATH"};
};

// Asks for a note record `quarters` quarters of the way across the view, in its first band with
// channels. The editor is answered by `env.dialogs.open`, which gives the record an action, so
// that a report includes it.
void add_note_record(int quarters)
{
  DrawDataWidget* view = main_window()->ui->widget_data_draw;
  const areas::Calc& bands = view->GetAreas();
  size_t band = 0;
  while (band < bands.GetAreaCount() && bands.GetKeys(band).empty())
    ++band;
  const auto [left, right] = view->GetCoords();
  emit view->on_add_note_rec(band,
                             static_cast<int>((left * (4 - quarters) + right * quarters) / 4));
}

// Right-clicks the notebook window, whose menu `env.run_menu` answers with the first report.
void make_report()
{
  auto* notebook = main_window()->findChild<notebook::NotebookDlg*>();
  if (!notebook) {
    std::cerr << "no notebook window\n";
    return;
  }
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(notebook, &event);
}

}  // namespace

int main(int argc, char** argv)
{
  const std::filesystem::path home = test_support::IsolateUserFolders();
  const StayingOpener opener(home);
  QApplication::setOrganizationName("Kestrin");
  QApplication::setApplicationName("Quorvex");
  // The server side's cores are not the window's: every thread from here on but the server
  // side's keeps to the rest, gRPC's own (which the window's calls use too) among them.
  const std::string server_cores = argc > 6 ? argv[6] : "";
  bench_app::leave_cores(server_cores);
  grpc_init();
  QApplication app(argc, argv);
  const int delay_ms = argc > 1 ? std::atoi(argv[1]) : 2500;
  const int pages = argc > 2 ? std::atoi(argv[2]) : 3;
  const int step_ms = (argc > 3 ? std::atoi(argv[3]) : 15) * 1000;
  const int workers = argc > 4 ? std::atoi(argv[4]) : 0;
  const int listing_ms = argc > 5 ? std::atoi(argv[5]) : 5000;

  auto pinned = std::make_unique<bench_app::ServerCores>(server_cores);
  data_server::TestServer server;
  test_support::AlteringProxy proxy(server.host(), server.port());
  // Through a relay that can lose the connection for good (the video steps).
  bench_app::VideoConnectingSteps video(proxy.port());
  pinned.reset();
  std::mutex mutex;
  std::condition_variable stop_waiting;
  bool stopping = false;
  int serving = 0;
  bench_app::BlockTally tally;
  // When the bench started, and when the proxy last answered a GetData (ms since then).
  const auto started = std::chrono::steady_clock::now();
  const auto since_start = [started] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started)
        .count();
  };
  std::vector<long long> answered;  // under `mutex`
  proxy.SetAlter("GetData", [&](google::protobuf::Message&) {
    std::unique_lock lock(mutex);
    if (workers > 0) {
      stop_waiting.wait(lock, [&] { return stopping || serving < workers; });
      ++serving;
    }
    const struct Served
    {
      std::condition_variable& freed;
      int& serving;
      bool counted;
      ~Served()
      {
        if (counted) {
          --serving;
          freed.notify_all();
        }
      }
    } served{stop_waiting, serving, workers > 0};
    if (delay_ms > 0)
      stop_waiting.wait_for(lock, std::chrono::milliseconds(delay_ms), [&] { return stopping; });
    else
      stop_waiting.wait(lock, [&] { return stopping; });
    answered.push_back(since_start());
  });

  proxy.SetAlter("GetKnownData", [&](google::protobuf::Message&) {
    std::unique_lock lock(mutex);
    stop_waiting.wait_for(lock, std::chrono::milliseconds(listing_ms), [&] { return stopping; });
  });

  ApplicationEnv env;
  env.dialogs.warning = [](QWidget*, const QString& title, const QString& text) {
    std::cerr << "box " << utils::to_utf8(title) << ": " << utils::to_utf8(text) << "\n";
  };
  // The record editor, shown without a modal loop: saved at once; it closes when the save is in.
  env.dialogs.open = [](QDialog* dialog) {
    auto* editor = qobject_cast<notebook::NoteRecDlg*>(dialog);
    if (!editor) {
      utils::Dialogs{}.Open(dialog);
      return;
    }
    editor->ui().cb_action->setEditText(QStringLiteral("stall bench"));
    editor->ui().btn_save->click();
  };
  env.run_menu = [](QMenu* menu, const QPoint&) -> QAction* {
    for (QAction* action : menu->actions())
      if (action->isEnabled())
        return action;
    std::cerr << "no report in the menu\n";
    return nullptr;
  };
  auto controller = std::make_unique<Application>(app, env);
  GeneralProperties& general = Application::settings_user().generalProperties();
  general.proxyHost = utils::from_utf8(video.host());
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
  stall_bench::OpeningDelays opening_delays(proxy);
  std::vector<std::pair<std::string, std::function<void()>>> steps =
      stall_bench::opening_steps(*controller, opening_delays, passport);
  steps.emplace_back("open", [&] { controller->OpenPsp(utils::from_utf8(passport)); });
  if (delay_ms > 0) {
    steps.emplace_back("scale 1 km",
                       [] { main_window()->ui->widget_data_draw->SetScale(1000000); });
    for (int i = 1; i <= pages; ++i)
      steps.emplace_back("page " + std::to_string(i),
                         [] { main_window()->ui->actionPageNext->trigger(); });
  } else {
    steps.emplace_back("30 s of a GetData that never answers", [] {});
  }
  // The pointer over the slider: one move every 400 ms, to 16 places over its width.
  QTimer hover;
  int hovered = 0;
  QObject::connect(&hover, &QTimer::timeout, [&] {
    DataPositionWidget* slider = main_window()->ui->statusbar->position_slider;
    const int x = slider->width() * (2 * hovered + 1) / 32;
    QMouseEvent move(QEvent::MouseMove, QPointF(x, slider->height() / 2), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    if (++hovered == 16)
      hover.stop();
  });
  if (delay_ms > 0) {
    steps.emplace_back("hover the slider", [&] {
      hovered = 0;
      hover.start(400);
    });
    steps.emplace_back("jump", [] {
      DataPositionWidget* slider = main_window()->ui->statusbar->position_slider;
      const QPointF at(slider->width() * 0.7, slider->height() / 2);
      QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(slider, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(slider, &release);
    });
  }
  bench_app::PaintCounter paints;
  // When the data view was first drawn whole in the step (ms since the start; -1: not yet).
  long long whole_at = -1;
  DrawDataWidget* data_view = main_window()->ui->widget_data_draw;
  QObject::connect(data_view, &QOpenGLWidget::frameSwapped, [&] {
    if (whole_at < 0 && data_view->recording() && data_view->drawer() &&
        data_view->drawer()->incomplete() == 0)
      whole_at = since_start();
  });
  steps.emplace_back("open the known data list",
                     [] { main_window()->ui->actionKnownDataList->trigger(); });
  steps.emplace_back("add a note record, again 0.7 s later", [] {
    add_note_record(2);
    QTimer::singleShot(700, main_window(), [] { add_note_record(1); });
  });
  // The report first: the video steps close the recording.
  steps.emplace_back("add a report record", [] { add_note_record(2); });
  steps.emplace_back("report, opener stays", [] { make_report(); });
  bench_app::IdleSteps idle(video.relay(), beat);
  for (auto& idle_step : idle.Steps())
    steps.push_back(std::move(idle_step));
  for (auto& video_step : video.Steps(*controller))
    steps.push_back(std::move(video_step));

  size_t next = 0;
  QTimer step;
  step.setSingleShot(true);
  std::string running;
  int calls_before = 0;
  size_t blocks_before = 0;
  double cpu_before = 0;
  long long step_start = 0;
  QObject::connect(&step, &QTimer::timeout, [&] {
    if (!running.empty()) {
      const int calls = proxy.Calls("GetData");
      const size_t blocks = tally.Distinct(proxy.Requests("GetData"));
      std::cout << running << ": longest stall "
                << (beat.isActive() ? std::to_string(longest) + " ms" : std::string("-"))
                << ", GetData calls " << calls << " (" << calls - calls_before << " this step, for "
                << blocks - blocks_before << " new blocks), paints " << paints.paints
                << ", GUI CPU " << static_cast<int>(bench_app::ThreadCpuMs() - cpu_before) << " ms"
                << std::endl;
      // The view of the step: its last block answered before it was whole, and when it was.
      long long last_answer = -1;
      {
        std::lock_guard lock(mutex);
        for (const long long at : answered)
          if (at >= step_start && (whole_at < 0 || at <= whole_at))
            last_answer = std::max(last_answer, at);
      }
      std::cout << "  " << running << ": ";
      if (last_answer >= 0)
        std::cout << "last block answered at " << last_answer - step_start << " ms";
      else
        std::cout << "no block answered";
      if (whole_at >= 0)
        std::cout << ", whole at " << whole_at - step_start << " ms"
                  << (last_answer >= 0
                          ? ", " + std::to_string(whole_at - last_answer) + " ms after it"
                          : std::string());
      else
        std::cout << ", never whole";
      std::cout << std::endl;
      if (const std::string note = idle.Note(running); !note.empty())
        std::cout << "  " << running << ": " << note << std::endl;
      calls_before = calls;
      blocks_before = blocks;
    }
    if (next == steps.size()) {
      QApplication::quit();
      return;
    }
    running = steps[next].first;
    if (!beat.isActive())
      beat.start(10);
    last_beat = clock.elapsed();
    longest = 0;
    const bool first = next == 0;
    if (first)
      main_window()->ui->widget_data_draw->installEventFilter(&paints);
    paints.paints = 0;
    cpu_before = bench_app::ThreadCpuMs();
    step_start = since_start();
    whole_at = -1;
    steps[next++].second();
    step.start(running == bench_app::IdleSteps::kIdle ? bench_app::IdleSteps::kIdleMs
               : delay_ms > 0 || first                ? step_ms
                                                      : 30000);
  });
  step.start(1000);
  QApplication::exec();
  if (const size_t distinct = tally.Distinct(proxy.Requests("GetData"))) {
    const auto calls = static_cast<double>(proxy.Calls("GetData"));
    std::cout << "GetData per distinct block: " << calls / static_cast<double>(distinct)
              << " (per start, the openings' blocks asked again included: "
              << calls / static_cast<double>(tally.Starts()) << ")" << std::endl;
  }
  if (!opener.started())
    std::cout << "the report's opener was never started: the report step measured nothing"
              << std::endl;

  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stop_waiting.notify_all();
  opening_delays.stop();
  controller.reset();
  openGL_primitives::keep_gl_drivers_loaded();
  return 0;
}
