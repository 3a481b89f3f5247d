// The known-data window over a catalogue of 10,000 passports served in-process:
//  - opening: the listing (one GetKnownData), the model and the window shown and painted;
//  - keystroke to painted: one reported filter change (after the editor's 100 ms pause) until
//    the table has repainted, p50 and p99, for a narrowing change (one more character) and a full
//    one (a replaced character);
//  - sorting the 10,000 rows by a text, a coordinate and the path column.
//   QT_QPA_PLATFORM=offscreen ./known_data_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <QTest>
#include <fmt/format.h>

#include "data_server/test_server.h"
#include "common/widget_bench_main.h"
#include "known_data/known_data_list_dlg.h"
#include "known_data/known_data_model.h"
#include "known_data/known_data_table_view.h"

namespace {

constexpr int kRecordings = 10'000;

// Passports of kRecordings runs of several lines and directions.
void WriteCatalogue(const std::filesystem::path& dir)
{
  const char* directions[] = {"Северное", "Южное", "Западное", "Восточное"};
  for (int i = 0; i < kRecordings; ++i)
    std::ofstream(dir / fmt::format("run_{:05d}.xml", i)) << fmt::format(
        R"(<passport name="Run {0} line {1}" scheme="UDS-2R" seed="{0}" start_time="2024-{2:02d}-{3:02d}T08:30:00Z">
  <range start_mm="0" end_mm="{4}" block_length="1000"/>
  <path_origin km="{5}" mm="{6}"/>
  <direction name="{7}" code="0{8}0{8}"/><way name="Путь {8}" code="{8}"/>
</passport>)",
        i, i % 97, 1 + i % 12, 1 + i % 28, 100'000 + (i % 50) * 10'000, i % 700,
        (i * 37) % 1000 * 1000, directions[i % 4], 1 + i % 4);
}

data_server::TestServer& server()
{
  static data_server::TestServer s(WriteCatalogue);
  return s;
}

std::unique_ptr<KnownDataListDlg> OpenWindow()
{
  auto window = std::make_unique<KnownDataListDlg>(nullptr, server().port(), server().host());
  window->resize(1200, 700);
  window->show();
  window->view()->viewport()->repaint();
  return window;
}

void BM_KnownDataOpen(benchmark::State& state)
{
  server();
  for (auto _ : state) {
    auto window = OpenWindow();
    benchmark::DoNotOptimize(window->model()->rowCount());
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = kRecordings;
}

double Percentile(std::vector<double> v, double p)
{
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One reported filter change until the table has painted again.
void BM_KeystrokeToPainted(benchmark::State& state)
{
  const bool narrowing = state.range(0) != 0;
  auto window = OpenWindow();
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    // From "Run 1" (1,111 rows) to "Run 12" (narrowing) or to "Run 2" (full).
    window->updateFilter(0, narrowing ? "Run" : "Run 1");
    if (narrowing)
      window->updateFilter(0, "Run 1");
    window->view()->viewport()->repaint();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    window->updateFilter(0, narrowing ? "Run 12" : "Run 2");
    window->view()->viewport()->repaint();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  state.counters["p50_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["rows_after"] = window->model()->rowCount();
}

void BM_Sort(benchmark::State& state)
{
  auto window = OpenWindow();
  KnownDataModel* model = window->model();
  const int column = int(state.range(0));
  int flip = 0;
  for (auto _ : state)
    model->sort(column, (flip++ % 2) ? Qt::AscendingOrder : Qt::DescendingOrder);
  state.counters["rows"] = model->rowCount();
}

BENCHMARK(BM_KnownDataOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeystrokeToPainted)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"narrowing"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(BM_Sort)->Arg(0)->Arg(5)->Arg(9)->ArgNames({"column"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  return bench_support::RunWidgetBenchmarks(argc, argv, {});
}
