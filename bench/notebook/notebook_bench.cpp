// Costs of the notebook window with 10,000 records:
//  - the table filled from the store (SetNotebook) up to its first paint;
//  - sorting the table by Coordinate, Channels and Category;
//  - one save of an edited record through the controller, from the editor's Save to the refreshed
//    table and the reloaded marks of the data view and the slider, server round trip included
//    (the server rewrites its 10,000-record side file), and the server round trip alone;
//  - building a record editor over the built-in reference tables.
// Run under the X server (xcb platform), e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./notebook_bench
#include <benchmark/benchmark.h>

#include <fstream>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/mainwindow.h"
#include "common/viewer_shell.h"
#include "common/widget_bench_main.h"
#include "channels/channels.h"
#include "data/data.h"
#include "data/notebook.h"
#include "proto/quorvex_data_server.pb.h"
#include <google/protobuf/text_format.h>
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_dlg.h"
#include "notebook/notebook_model.h"
#include "notebook/notebook_parameters.h"
#include "utils/text_conversion.h"

namespace {

constexpr int kRecords = 10000;

quorvex_data_lib::NotebookRecord make_record(int i)
{
  quorvex_data_lib::NotebookRecord r;
  r.id = i + 1;
  r.included = i % 3 == 0;
  r.mark_coord = 1000 + (i * 7919) % 19000000;
  r.km = 100 + r.mark_coord / 1000000;
  r.mm = r.mark_coord % 1000000;
  r.defect_code = i % 2 ? "21.2" : "ДС.10.1";
  r.description = "запись " + std::to_string(i % 97);
  r.action = i % 5 ? "3 суток" : "Замена";
  r.placement = "пикет " + std::to_string(i % 10);
  r.speed_limit = (i % 21) * 10 - 10;
  r.thread = i % 2 ? -1 : 1;
  r.channel = {"N" + std::to_string(i % 7), "N" + std::to_string(i % 11)};
  return r;
}

std::vector<quorvex_data_lib::NotebookRecord> records()
{
  std::vector<quorvex_data_lib::NotebookRecord> out;
  for (int i = 0; i < kRecords; ++i)
    out.push_back(make_record(i));
  return out;
}

void BM_SetNotebookToFirstPaint(benchmark::State& state)
{
  data::Notebook store(records());
  notebook::NotebookModel model;
  QTableView view;
  view.setSortingEnabled(true);
  view.setModel(&model);
  view.resize(1200, 700);
  view.show();
  (void)QTest::qWaitForWindowExposed(&view);
  for (auto _ : state) {
    model.SetNotebook(nullptr);
    model.SetNotebook(&store);
    view.viewport()->repaint();
  }
}

void BM_Sort(benchmark::State& state)
{
  data::Notebook store(records());
  notebook::NotebookModel model;
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    model.SetNotebook(&store);
    state.ResumeTiming();
    model.sort(column, Qt::AscendingOrder);
  }
}

// The controller over the bundled server, with a 20 km recording holding 10,000 records.
struct App : bench_support::ViewerShell
{
  notebook::NotebookDlg* dlg = nullptr;
  std::string psp;
  int id = 0;

  App()
  {
    psp = server.passport("long_20km.xml");
    quorvex_data_server::NotebookResponse side;
    for (int i = 0; i < kRecords; ++i) {
      const auto r = make_record(i);
      auto* p = side.add_records();
      p->set_id(r.id);
      p->set_included(r.included);
      p->set_mark_coord(r.mark_coord);
      p->set_km(r.km);
      p->set_mm(r.mm);
      p->set_defect_code(r.defect_code);
      p->set_description(r.description);
      p->set_action(r.action);
      p->set_placement(r.placement);
      p->set_speed_limit(r.speed_limit);
      p->set_thread(r.thread);
      for (const auto& c : r.channel)
        p->add_channel(c);
    }
    std::string text;
    google::protobuf::TextFormat::PrintToString(side, &text);
    std::ofstream(psp + ".notebook") << text;

    dlg = window->findChild<notebook::NotebookDlg*>();
    app->OpenPsp(utils::from_utf8(psp));
    dlg->show();
    id = dlg->model().GetData(kRecords / 2)->id;
  }
};

App* g_app = nullptr;

void BM_SaveToRefreshedTableAndMarks(benchmark::State& state)
{
  App& a = *g_app;
  int n = 0;
  a.open = [&n](QDialog* dialog) {
    auto* editor = static_cast<notebook::NoteRecDlg*>(dialog);
    editor->ui().edt_desc->setText(QStringLiteral("edit %1").arg(++n));
    editor->ui().btn_save->click();  // saves while the editor is open
  };
  for (auto _ : state) {
    a.dlg->EditNoteRec(a.id);
    // The editor closes once the save is in and the table rebuilt.
    while (a.dlg->editor())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  a.open = {};
  if (a.dlg->model().rowCount() != kRecords)
    state.SkipWithError("the table lost records");
}

void BM_ServerSaveOnly(benchmark::State& state)
{
  App& a = *g_app;
  Data data(a.psp, a.server.port(), a.server.host());
  quorvex_data_lib::NotebookRecord record = data.GetNotebook()->records().at(a.id);
  int n = 0;
  for (auto _ : state) {
    record.description = "server " + std::to_string(++n);
    benchmark::DoNotOptimize(data.GetNotebook()->SaveRecord(record));
  }
}

void BM_EditorConstruction(benchmark::State& state)
{
  const notebook::Parameters parameters;
  std::vector<data::Channel> list;
  for (int rail = 1; rail <= 2; ++rail)
    for (int num = 0; num < 16; ++num) {
      data::Channel c;
      c.rail = rail;
      c.num = num;
      c.name = "N" + std::to_string(num);
      list.push_back(c);
    }
  const data::Channels channels(list);
  const auto record = make_record(5);
  for (auto _ : state) {
    notebook::NoteRecDlg editor(nullptr, parameters, channels, {});
    editor.SetRec(record);
    benchmark::DoNotOptimize(editor.record().id);
  }
}

BENCHMARK(BM_SetNotebookToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)
    ->Arg(notebook::NotebookModel::kCoordinate)
    ->Arg(notebook::NotebookModel::kChannels)
    ->Arg(notebook::NotebookModel::kCategory)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToRefreshedTableAndMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerSaveOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorConstruction)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  // Settings, scripts and notebook.xml of the run go to a folder of their own.
  return bench_support::RunWidgetBenchmarks(argc, argv,
                                            {.private_home = "quorvex-notebook-bench",
                                             .viewer_identity = true,
                                             .platform = bench_support::Platform::xcb_unless_given},
                                            [] { bench_support::RunWithFixture(g_app); });
}
