#pragma once

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace bench_support {

// Where Qt draws: the platform as the environment gives it, the X server (xcb) unless the
// environment names another, or the X server always (OpenGL is had only through it).
enum class Platform
{
  as_given,
  xcb_unless_given,
  xcb,
};

struct WidgetBenchOptions
{
  // A folder of this name under the temporary folder takes HOME, XDG_CONFIG_HOME and
  // XDG_DATA_HOME of the run, so that settings and scripts never touch the user's own; emptied
  // before and removed after. Empty: the environment as given.
  std::string private_home = {};
  // The viewer's organisation, name and version, which name its settings.
  bool viewer_identity = false;
  Platform platform = Platform::as_given;
};

// The main() of a benchmark program with widgets: prepares the environment as `options` say,
// makes the QApplication, hands the command line to Google Benchmark and calls `run`, which runs
// the benchmarks (all those asked for when `run` is empty).
int RunWidgetBenchmarks(int argc, char** argv, const WidgetBenchOptions& options,
                        const std::function<void()>& run = {});

// Runs the benchmarks asked for with one `Fixture` made for all of them, which they reach
// through `global` while they run.
template <typename Fixture>
void RunWithFixture(Fixture*& global)
{
  Fixture fixture;
  global = &fixture;
  benchmark::RunSpecifiedBenchmarks();
  global = nullptr;
}

}  // namespace bench_support
