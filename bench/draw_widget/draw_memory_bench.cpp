// Resident memory of the data view while paging: 5 km of the bundled server's 20 km recording at
// 15 m across the screen (1920 x 1000), one page per frame. Reports the peak resident set during
// the paging (VmHWM, reset just before it), the resident set once it is over (VmRSS), and beside
// them what the caches hold: the block cache's payload (every cached block's structures and
// vectors) and the tile cache's texels. The data server runs in a child process. Run under the X
// server (xcb platform), e.g.
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1920x1080x24" ./draw_memory_bench
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QTest>

#include "common/finished_frame.h"
#include "common/show_recording.h"
#include "common/widget_bench_main.h"
#include "data/data.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_widget_drawer.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kScale = 15000;       // mm across the screen
constexpr int kDistance = 5000000;  // mm paged through

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); 0 when absent.
double StatusBytes(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::stod(line.substr(prefix.size())) * 1024.0;  // the kernel writes kB
  return 0;
}

// Starts the peak resident set (VmHWM) afresh from the current one.
void ResetPeak()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

template <typename V>
double VectorBytes(const V& v)
{
  return static_cast<double>(v.capacity() * sizeof(typename V::value_type));
}

struct Payload
{
  int blocks = 0;
  double bytes = 0;
};

// The cached blocks of [from, to) and what they hold (as data_bench counts it: the structures and
// their vectors' capacity). A block is cached when its HWS values can be had without loading
// (every block of this recording has HWS values); get_block then is a cache hit.
Payload BlockPayload(Data& data, int from, int to)
{
  Payload payload;
  const int len = data.get_block_len();
  for (int start = from; start < to; start += len) {
    if (data.GetHws(start, true).items.empty())
      continue;
    const auto block = data.get_block(start, start + len);
    if (!block)
      continue;
    ++payload.blocks;
    payload.bytes += sizeof(*block);
    for (const auto& ch : block->ultrasound.channels)
      payload.bytes +=
          sizeof(ch) + VectorBytes(ch.samples) + VectorBytes(ch.ground) + VectorBytes(ch.acoustic);
    for (const auto& ch : block->multimagnetic.channels)
      payload.bytes += sizeof(ch) + VectorBytes(ch.data);
    for (const auto& item : block->hws.items)
      payload.bytes += sizeof(item) + item.name.capacity();
  }
  return payload;
}

// The bundled data server in a child process, so that the viewer's resident set is its own. Made
// before the application object and before any thread, while fork is safe.
class ServerProcess
{
public:
  ServerProcess()
  {
    int to_child[2];
    int to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0)
      throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid < 0)
      throw std::runtime_error("fork failed");
    if (m_pid == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      {
        data_server::TestServer server;
        const std::string hello =
            std::to_string(server.port()) + "\n" + server.passport("long_20km.xml") + "\n";
        WriteAll(to_parent[1], hello);
        // Each byte from the viewer asks for the GetData calls so far; end of input ends it.
        char request;
        while (read(to_child[0], &request, 1) == 1)
          WriteAll(to_parent[1], std::to_string(server.control().Calls("GetData")) + "\n");
      }
      _exit(0);
    }
    close(to_child[0]);
    close(to_parent[1]);
    m_out = to_child[1];
    m_in = fdopen(to_parent[0], "r");
    m_port = std::stoi(ReadLine());
    m_passport = ReadLine();
  }
  ~ServerProcess()
  {
    close(m_out);
    fclose(m_in);
    waitpid(m_pid, nullptr, 0);
  }

  int port() const { return m_port; }
  const std::string& passport() const { return m_passport; }
  double GetDataCalls()
  {
    WriteAll(m_out, "?");
    return std::stod(ReadLine());
  }

private:
  static void WriteAll(int fd, const std::string& text)
  {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n <= 0)
        throw std::runtime_error("write to the server process failed");
      done += static_cast<size_t>(n);
    }
  }
  std::string ReadLine()
  {
    char buffer[4096];
    if (!fgets(buffer, sizeof buffer, m_in))
      throw std::runtime_error("the server process ended");
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    return line;
  }

  pid_t m_pid = -1;
  int m_out = -1;
  FILE* m_in = nullptr;
  int m_port = 0;
  std::string m_passport;
};

ServerProcess* g_server = nullptr;

class View : public DrawDataWidget
{
public:
  // One frame, finished on the GPU side.
  void frame() { bench_support::PaintFinishedFrame(*this); }
};

void BM_PagingMemory(benchmark::State& state)
{
  ServerProcess& server = *g_server;
  View view;
  view.resize(1920, 1000);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) {
    state.SkipWithError("the view was never exposed");
    return;
  }
  Data data(server.passport(), server.port(), "127.0.0.1");
  bench_support::ShowRecording(view, data);
  view.SetScale(kScale);
  const int first = data.coords().first;
  view.SetCoord(first + kScale / 2);
  view.frame();

  const double calls_before = server.GetDataCalls();
  const double before = StatusBytes("VmRSS");
  ResetPeak();
  int frames = 0;
  for (auto _ : state) {
    for (int mm = kScale / 2; mm < kDistance; mm += kScale) {
      view.SetCoord(first + mm);
      view.frame();
      ++frames;
    }
  }
  const double peak = StatusBytes("VmHWM");
  const double settled = StatusBytes("VmRSS");
  const double get_data = server.GetDataCalls() - calls_before;
  const Payload cached = BlockPayload(data, first, first + kDistance + kScale);
  const double payload = cached.bytes;
  if (server.GetDataCalls() - calls_before != get_data)
    state.SkipWithError("measuring the block cache loaded blocks");
  const double texels = view.drawer() ? static_cast<double>(view.drawer()->cache().bytes()) : 0.0;
  const struct mallinfo2 heap = mallinfo2();

  state.counters["frames"] = frames;
  state.counters["GetData"] = get_data;
  state.counters["before_MiB"] = before / kMiB;
  state.counters["peak_MiB"] = peak / kMiB;
  state.counters["settled_MiB"] = settled / kMiB;
  // Of it: private memory, and mapped files (the program's libraries, most of all the renderer's
  // code generator) that no cache can shrink.
  state.counters["settled_anon_MiB"] = StatusBytes("RssAnon") / kMiB;
  state.counters["settled_file_MiB"] = StatusBytes("RssFile") / kMiB;
  state.counters["cached_blocks"] = cached.blocks;
  state.counters["block_payload_MiB"] = payload / kMiB;
  state.counters["tile_texels_MiB"] = texels / kMiB;
  state.counters["peak/(payload+texels)"] = peak / (payload + texels);
  // What paging added: the view's resident set before it already held the program, the OpenGL
  // driver and the first page.
  state.counters["(peak-before)/(payload+texels)"] = (peak - before) / (payload + texels);
  state.counters["heap_free_MiB"] = static_cast<double>(heap.fordblks) / kMiB;
  view.SetData(nullptr);
}
BENCHMARK(BM_PagingMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  ServerProcess server;
  g_server = &server;
  const int result =
      bench_support::RunWidgetBenchmarks(argc, argv, {.platform = bench_support::Platform::xcb});
  g_server = nullptr;
  return result;
}
