/*
 * Starts a Qt benchmark program in an environment of its own, where the order of steps matters.
 * Variables and the application identity are set before the QApplication exists, because Qt picks
 * its platform while that object is constructed. The private home is a local made before the
 * application, so it is destroyed after it and the folder outlasts Qt's shutdown.
 */
#include "common/widget_bench_main.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QApplication>

namespace bench_support {
namespace {

// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME in a folder of their own, removed at the end.
class PrivateHome
{
public:
  explicit PrivateHome(const std::string& name)
      : m_root(std::filesystem::temp_directory_path() / name)
  {
    // Clears what an interrupted run left under the same name; a folder that does not exist is no
    // error here.
    std::filesystem::remove_all(m_root);
    for (const char* sub : {"home", "config", "data"})
      std::filesystem::create_directories(m_root / sub);
    setenv("HOME", (m_root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
  }
  ~PrivateHome() { std::filesystem::remove_all(m_root); }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

private:
  std::filesystem::path m_root;
};

}  // namespace

int RunWidgetBenchmarks(int argc, char** argv, const WidgetBenchOptions& options,
                        const std::function<void()>& run)
{
  std::optional<PrivateHome> home;
  if (!options.private_home.empty())
    home.emplace(options.private_home);
  if (options.platform == Platform::xcb ||
      (options.platform == Platform::xcb_unless_given && !std::getenv("QT_QPA_PLATFORM")))
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  if (options.viewer_identity) {
    QApplication::setOrganizationName(QStringLiteral("Kestrin"));
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setApplicationVersion(QStringLiteral("0.3.0.1"));
  }

  // Qt takes its own options, such as -platform, out of argc and argv first, so Google Benchmark
  // parses only what is left.
  QApplication qapp(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (run)
    run();
  else
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
