// Costs of the band panel:
//  - a rebuild of every pane (a filter change) for 16 and 64 channels, old panes deleted and the
//    new ones laid out;
//  - SetSens with every read-out changing, 64 channels;
//  - a cursor move through the controller over the bundled data server's standard recording,
//    alternating between two cached blocks of different HWS sections so that every sensitivity
//    changes on every move: mean and p99 over 1000 moves, with the panel and with an empty panel
//    (the shell's own cost), and server requests per move.
// Run under the X server (xcb platform), e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./areas_bench
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/main_window_form.h"
#include "app/mainwindow.h"
#include "areas/anim_label.h"
#include "areas/area_item_widget.h"
#include "areas/area_loader.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "common/move_times.h"
#include "common/viewer_shell.h"
#include "common/widget_bench_main.h"
#include "data/data.h"
#include "data_server/test_control.h"
#include "settings/draw_parameters.h"
#include "utils/text_conversion.h"

namespace {

void settle()
{
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// A recording of `count` ultrasound channels on two rails, four channels per band.
std::unique_ptr<Data> recording(int count)
{
  Data::Offline offline;
  offline.info.name = "bench";
  offline.info.orientation = 1;
  for (int i = 0; i < count; ++i) {
    quorvex_data_lib::ChannelInfo info;
    info.rail = 1 + i % 2;
    info.num = i / 2;
    info.name = "ch" + std::to_string(info.num);
    info.type = 1;
    info.delay_max = 200;
    info.trend = i % 3 - 1;
    info.area_num = info.num / 4;
    offline.info.channels.push_back(info);
  }
  offline.range = {0, 100000, 1000};
  return std::make_unique<Data>(std::move(offline));
}

struct PanelHost
{
  explicit PanelHost(int channels) : data(recording(channels))
  {
    auto* box = new QVBoxLayout(&host);
    box->setContentsMargins(0, 0, 0, 0);
    panel = new AreasWidget(&host);
    panel->setOrientation(Qt::Vertical);
    panel->setHandleWidth(1);
    box->addWidget(panel);
    host.resize(200, 900);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    areas::Calc calc;
    areas::AreaLoader::load("bench", *data->channels(), calc);
    panel->SetData(data.get());
    panel->SetAreas(calc);
    panel->UpdateColors(DrawParameters());
    all = data->channels()->keys();
    settle();
  }
  ~PanelHost() { panel->SetData(nullptr); }

  std::unique_ptr<Data> data;
  QWidget host;
  AreasWidget* panel = nullptr;
  data::ChannelKeys all;
};

void BM_PanelRebuild(benchmark::State& state)
{
  PanelHost h(static_cast<int>(state.range(0)));
  data::ChannelKeys rail1;
  for (const data::ChannelKey& key : h.all)
    if (key.rail == 1)
      rail1 += key;
  bool both = false;
  for (auto _ : state) {
    both = !both;
    h.panel->SetVisibleChannels(both ? h.all : rail1);
    settle();
  }
  state.counters["panes"] = static_cast<double>(h.panel->panes().size());
}

void BM_SetSensAllChanging(benchmark::State& state)
{
  PanelHost h(static_cast<int>(state.range(0)));
  std::map<data::ChannelKey, int> odd, even;
  for (const data::ChannelKey& key : h.all) {
    odd[key] = 37;
    even[key] = 42;
  }
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    h.panel->SetSens(flip ? odd : even);
  }
}

// The viewer over the standard recording.
struct Shell : bench_support::ViewerShell
{
  QString psp = utils::from_utf8(server.passport("standard.xml"));

  AreasWidget& panel() { return *window->ui->widget_areas; }
};

Shell* g_shell = nullptr;

std::map<data::ChannelKey, int> sensitivities(Data& data, int mm)
{
  std::map<data::ChannelKey, int> result;
  for (const auto& item : data.GetHws(mm, false).items)
    if (item.name == "sensitivity")
      result[{item.rail, item.num}] = item.value;
  return result;
}

// Two coordinates 100 m apart (two HWS sections) at which every channel's sensitivity differs.
std::pair<int, int> changing_pair(Shell& s)
{
  Data probe(utils::to_path(s.psp), s.server.port(), s.server.host());
  for (int section = 1; section < 19; ++section) {
    const int a = section * 100000 + 5000, b = a + 100000;
    const auto sa = sensitivities(probe, a), sb = sensitivities(probe, b);
    bool all = !sa.empty() && sa.size() == sb.size();
    for (const auto& [key, value] : sa)
      all = all && sb.count(key) && sb.at(key) != value;
    if (all)
      return {a, b};
  }
  return {105000, 205000};
}

void cursor_moves(benchmark::State& state, bool with_panel)
{
  Shell& s = *g_shell;
  s.app->OpenPsp(s.psp);
  const auto [a, b] = changing_pair(s);
  // The view loads the blocks it shows: both coordinates end up cached.
  for (int at : {a, b}) {
    s.app->Jump(at);
    s.frame();
  }
  if (!with_panel)
    s.panel().SetData(nullptr);
  settle();
  bench_support::MoveTimes times;
  int64_t moves = 0;
  int changed = 0, labels = 0;
  s.server.control().ResetCounters();
  for (auto _ : state) {
    times.Clear();
    for (int i = 0; i < 1000; ++i)
      times.Time([&] { s.app->onCursorPos(0, i % 2 ? b : a, 40 + i % 100); });
    moves += 1000;
  }
  // Labels whose value changes on one more move (the last move went to b).
  std::vector<QString> before;
  for (AreaItemWidget* pane : s.panel().panes())
    for (AreaItemWidget::ChannelItem* item : pane->items())
      before.push_back(item->sens_label->text());
  s.app->onCursorPos(0, a, 40);
  std::size_t i = 0;
  for (AreaItemWidget* pane : s.panel().panes())
    for (AreaItemWidget::ChannelItem* item : pane->items()) {
      ++labels;
      changed += item->sens_label->text() != before[i++] ? 1 : 0;
    }
  times.Report(state);
  state.counters["requests_per_move"] =
      static_cast<double>(s.requests()) / static_cast<double>(moves);
  state.counters["labels"] = labels;
  state.counters["labels_changing"] = changed;
  s.app->ClosePsp();
}

void BM_CursorMoveWithPanel(benchmark::State& state)
{
  cursor_moves(state, true);
}

void BM_CursorMoveEmptyPanel(benchmark::State& state)
{
  cursor_moves(state, false);
}

BENCHMARK(BM_PanelRebuild)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetSensAllChanging)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorMoveWithPanel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CursorMoveEmptyPanel)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
  // Settings and scripts of the run go to a folder of their own.
  return bench_support::RunWidgetBenchmarks(argc, argv,
                                            {.private_home = "quorvex-areas-bench",
                                             .viewer_identity = true,
                                             .platform = bench_support::Platform::xcb_unless_given},
                                            [] { bench_support::RunWithFixture(g_shell); });
}
