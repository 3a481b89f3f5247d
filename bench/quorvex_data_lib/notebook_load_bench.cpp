// Reading a large notebook from the bundled data server over loopback: GetNotebook of 100,000
// records, from the request to the last record handed to the caller. The first read after the
// server started includes the server reading its side file; later reads are the reply and the
// client's reading alone. The notebook's call deadline (Deadlines::notebook) is chosen from these
// figures with a wide margin.

#include "quorvex_data_lib/quorvex_data.h"

#include "data_server/test_server.h"
#include "proto/quorvex_data_server.pb.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/text_format.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <cstddef>
#include <string>

namespace {

using quorvex_data_lib::QuorvexData;

constexpr int kRecords = 100000;

// Records as an inspector writes them: Cyrillic codes and texts, two channels, a position.
// Returns the size of the notebook's reply in bytes.
size_t write_side_file(const std::string& passport)
{
  quorvex_data_server::NotebookResponse side;
  for (int i = 0; i < kRecords; ++i) {
    auto* r = side.add_records();
    r->set_id(i + 1);
    r->set_included(i % 3 == 0);
    r->set_mark_coord(1000 + (i * 7919) % 19000000);
    r->set_km(100 + r->mark_coord() / 1000000);
    r->set_mm(r->mark_coord() % 1000000);
    r->set_defect_code(i % 2 ? "21.2" : "ДС.10.1");
    r->set_description("запись " + std::to_string(i % 97));
    r->set_action(i % 5 ? "3 суток" : "Замена");
    r->set_placement("пикет " + std::to_string(i % 10));
    r->set_speed_limit((i % 21) * 10 - 10);
    r->set_thread(i % 2 ? -1 : 1);
    r->add_channel("N" + std::to_string(i % 7));
    r->add_channel("N" + std::to_string(i % 11));
    r->set_lat(55.75 + i * 1e-6);
    r->set_lon(37.61 + i * 1e-6);
  }
  std::string text;
  google::protobuf::TextFormat::PrintToString(side, &text);
  std::ofstream(passport + ".notebook") << text;
  return side.ByteSizeLong();
}

// Deadlines that no read here runs out: the figure is the time, not a failure.
quorvex_data_lib::Deadlines roomy()
{
  quorvex_data_lib::Deadlines deadlines;
  deadlines.call = std::chrono::minutes(10);
  deadlines.notebook = std::chrono::minutes(10);
  return deadlines;
}

int read_notebook(QuorvexData& client)
{
  int records = 0;
  client.get_notebook([&records](const quorvex_data_lib::NotebookRecord&) {
    ++records;
    return true;
  });
  return records;
}

// A fresh server each time: its first GetNotebook reads the side file.
void BM_FirstNotebookRead(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    auto server = std::make_unique<data_server::TestServer>();
    const std::string psp = server->passport("long_20km.xml");
    write_side_file(psp);
    QuorvexData client(psp, server->host(), server->port(), roomy());
    state.ResumeTiming();
    if (read_notebook(client) != kRecords)
      state.SkipWithError("records lost");
    state.PauseTiming();
    server.reset();
    state.ResumeTiming();
  }
  state.counters["records"] = kRecords;
}

void BM_NotebookRead(benchmark::State& state)
{
  data_server::TestServer server;
  const std::string psp = server.passport("long_20km.xml");
  const size_t reply_bytes = write_side_file(psp);
  QuorvexData client(psp, server.host(), server.port(), roomy());
  read_notebook(client);  // the server has read its side file
  for (auto _ : state)
    if (read_notebook(client) != kRecords)
      state.SkipWithError("records lost");
  state.counters["records"] = kRecords;
  state.counters["reply_MB"] = static_cast<double>(reply_bytes) / 1e6;
}

BENCHMARK(BM_FirstNotebookRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NotebookRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
