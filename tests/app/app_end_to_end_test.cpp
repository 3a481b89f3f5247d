#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "app/x11_window.h"
#include "data/data.h"
#include "data/notebook.h"
#include "data_server/passport.h"
#include "data_server/recording.h"
#include "data_server/test_server.h"
#include "data_server/track_layout.h"
#include "support/patience.h"
#include "support/scoped_env.h"

namespace {

// Echo pixels: saturated colours of the ultrasound colour map, far from the pale background and
// the grey lines, counted in the left half of the window below the menu and tool bar, above the
// status bar and right of the left tool bar: the data view lies there whether it has the width
// to itself or shares it with the band panel.
int echo_pixels(const QImage& image)
{
  int count = 0;
  const int x0 = 60, x1 = image.width() / 2 - 10;
  const int y0 = 80, y1 = image.height() - 40;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.hsvSaturation() > 150 && c.value() > 80)
        ++count;
    }
  return count;
}

// Pixels in `rect` of a saturated colour (`saturated`), or far darker than a tool bar's plain
// background (the greyed icons of disabled actions).
int icon_pixels(const QImage& image, const QRect& rect, bool saturated)
{
  int count = 0;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count += (saturated ? c.hsvSaturation() > 120 && c.value() > 80 : c.value() < 170) ? 1 : 0;
    }
  return count;
}

// Pixels of the notebook mark's yellow pad in the data view, whose colours hold no yellow.
int notebook_pixels(const QImage& image)
{
  int count = 0;
  for (int y = 80; y < image.height() - 40; ++y)
    for (int x = 60; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.hsvHue() >= 40 && c.hsvHue() <= 60 && c.hsvSaturation() > 150 && c.value() > 150)
        ++count;
    }
  return count;
}

QString app_data_dir()
{
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

class Program
{
public:
  explicit Program(const QStringList& args)
  {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QString::fromUtf8(QUORVEX_APP_BIN), args);
  }
  ~Program()
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(10000);
    }
  }
  QProcess& process() { return m_process; }
  bool running() { return m_process.state() == QProcess::Running; }

private:
  QProcess m_process;
};

// Waits until `done` holds, the process ends or patience runs out. The program shares the
// cores with this test (and its data server): the checks, window grabs mostly, come twice a
// second, not more, to leave it the time to draw.
template <typename Fn>
bool wait_for(Program& program, Fn&& done)
{
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done())
      return true;
    if (!program.running())
      return false;
    program.process().waitForFinished(500);
  }
  return false;
}

// Points the program at the server through the user settings, as a user would.
void use_server(const data_server::TestServer& server)
{
  QDir().mkpath(app_data_dir());
  QSettings ini(app_data_dir() + QStringLiteral("/trelix.ini"), QSettings::IniFormat);
  ini.setValue(QStringLiteral("common/proxyHost"), QStringLiteral("127.0.0.1"));
  ini.setValue(QStringLiteral("common/proxyPort"), server.port());
  ini.sync();
}

}  // namespace

TEST(EndToEnd, ShowsTheRecordingOfTheCommandLineAndStoresItsStateOnClose)
{
  data_server::TestServer server;
  const std::string psp = server.passport("standard.xml");
  const data_server::Passport info = data_server::LoadPassport(psp);
  use_server(server);

  // The view opens centred on the recording's first coordinate, with nothing recorded left of it
  // and only the weak echoes of the grain right of it. The command line moves it half a metre
  // past the first rail joint, so that the strong echoes of the joint's end faces and bolt holes
  // (within about 0.7 m of it) lie left of the view's centre.
  std::vector<int64_t> joints;
  data_server::TrackLayout(info.seed).Joints(1, info.start_mm + 5000, info.end_mm, joints);
  ASSERT_FALSE(joints.empty());
  const int64_t coord = joints.front() + data_server::CarriageLag(1) + 500;

  Program program({QStringLiteral("--src"), QString::fromStdString(psp), QStringLiteral("--coord"),
                   QString::number(coord)});
  ASSERT_TRUE(program.process().waitForStarted(test_support::kPatienceMs));
  X11Window window(program.process().processId());
  ASSERT_TRUE(window.connected());
  const QString title = QStringLiteral("Quorvex 0.3.0.1: ") + QString::fromStdString(info.name);
  ASSERT_TRUE(wait_for(program, [&] { return window.Find(title); }))
      << program.process().readAllStandardError().toStdString();

  QImage shot;
  const bool echoes = wait_for(program, [&] {
    shot = window.Grab();
    return !shot.isNull() && echo_pixels(shot) > 300;
  });
  if (!echoes && !shot.isNull())
    shot.save(QString::fromStdString(
        (std::filesystem::temp_directory_path() / "quorvex-end-to-end.png").string()));
  EXPECT_TRUE(echoes) << "echo pixels: " << (shot.isNull() ? -1 : echo_pixels(shot));

  ASSERT_TRUE(window.RequestClose());
  ASSERT_TRUE(program.process().waitForFinished(test_support::kPatienceMs));
  EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.process().exitCode(), 0)
      << program.process().readAllStandardError().toStdString();

  QSettings state(QStringLiteral("Kestrin"), QStringLiteral("Quorvex"));
  state.beginGroup(QStringLiteral("state"));
  EXPECT_FALSE(state.value(QStringLiteral("main_window_geometry")).toByteArray().isEmpty());
  EXPECT_FALSE(state.value(QStringLiteral("main_wnd_splitter_state")).toByteArray().isEmpty());
  QStringList recent;
  const int stored = state.beginReadArray(QStringLiteral("recent_files"));
  for (int i = 0; i < stored; ++i) {
    state.setArrayIndex(i);
    recent << state.value(QStringLiteral("item")).toString();
  }
  state.endArray();
  ASSERT_FALSE(recent.isEmpty());
  EXPECT_EQ(recent.front(), QString::fromStdString(psp));
  EXPECT_EQ(state.value(QStringLiteral("draw_mode")).toInt(), 1);
}

TEST(EndToEnd, ToolBarsShowTheirIconsAndANotebookRecordItsMark)
{
  data_server::TestServer server;
  const std::string psp = server.passport("standard.xml");
  int mark = 0;
  {
    Data data(psp, server.port(), server.host());
    const auto& records = data.GetNotebook()->records();
    ASSERT_FALSE(records.empty());
    mark = records.begin()->second.mark_coord;
  }
  use_server(server);

  // Opened at the record's mark: its 16 x 16 icon stands on the coordinate line mid-view.
  Program program({QStringLiteral("--src"), QString::fromStdString(psp), QStringLiteral("--coord"),
                   QString::number(mark)});
  ASSERT_TRUE(program.process().waitForStarted(test_support::kPatienceMs));
  X11Window window(program.process().processId());
  ASSERT_TRUE(window.connected());
  ASSERT_TRUE(wait_for(program, [&] { return window.Find(QStringLiteral("Quorvex 0.3.0.1: ")); }))
      << program.process().readAllStandardError().toStdString();
  // The top tool bar: "Open Local Passport" in colour at its left end, then the icons of the
  // windows' actions up to the scale read-out. The left tool bar: the shift, orientation, rail and
  // trend icons, all in colour. Blank buttons leave only a separator or a frame there.
  const auto open_icon = [](const QImage& shot) {
    return icon_pixels(shot, QRect(0, 22, 60, 40), true);
  };
  const auto window_icons = [](const QImage& shot) {
    return icon_pixels(shot, QRect(60, 22, 180, 40), false);
  };
  const auto left_icons = [](const QImage& shot) {
    return icon_pixels(shot, QRect(0, 80, 40, 360), true);
  };
  // Other tests' windows share the display and may lie over this one for a while: grab until
  // everything is seen or the patience runs out.
  QImage shot;
  wait_for(program, [&] {
    shot = window.Grab();
    return !shot.isNull() && notebook_pixels(shot) > 40 && open_icon(shot) > 100 &&
           window_icons(shot) > 300 && left_icons(shot) > 600;
  });
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(notebook_pixels(shot), 40);
  EXPECT_GT(open_icon(shot), 100);
  EXPECT_GT(window_icons(shot), 300);
  EXPECT_GT(left_icons(shot), 600);
  if (testing::Test::HasFailure())
    shot.save(QString::fromStdString(
        (std::filesystem::temp_directory_path() / "quorvex-end-to-end-icons.png").string()));
  ASSERT_TRUE(window.RequestClose());
  ASSERT_TRUE(program.process().waitForFinished(test_support::kPatienceMs));
}

TEST(EndToEnd, CommandLineHelpAndRejectionEndTheProgramTheStandardWay)
{
  struct Case
  {
    QStringList args;
    int exit_code;
    const char* out;  // expected in stdout
    const char* err;  // expected in stderr
  };
  const Case cases[] = {
      {{"--help-all"}, 0, "--src <path_to_data>", ""},
      {{"--help"}, 0, "--coord <coord>", ""},
      {{"--version"}, 0, "Quorvex 0.3.0.1", ""},
      {{"--bogus"}, 1, "", "Quorvex: Unknown option 'bogus'."},
      {{"/d.xml", "-c"}, 1, "", "Quorvex: Missing value after '-c'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Program program(c.args);
    ASSERT_TRUE(program.process().waitForStarted(test_support::kPatienceMs));
    ASSERT_TRUE(program.process().waitForFinished(test_support::kPatienceMs));
    const QString out = QString::fromLocal8Bit(program.process().readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.process().readAllStandardError());
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), c.exit_code) << err.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String(c.out))) << out.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.err))) << err.toStdString();
  }
}

TEST(EndToEnd, AnUnwritableDataFolderShowsTheScriptBoxAndTheProgramStillRuns)
{
  // A plain file stands where the per-user data folder belongs: no script can be supplied there.
  const std::filesystem::path root =
      std::filesystem::path(QDir::tempPath().toStdString()) /
      ("quorvex-blocked-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(root / "Kestrin");
  std::ofstream(root / "Kestrin" / "Quorvex") << "not a folder";
  std::optional<test_support::ScopedEnv> data_home(std::in_place, "XDG_DATA_HOME", root.string());
  Program program(QStringList{});
  data_home.reset();
  ASSERT_TRUE(program.process().waitForStarted(test_support::kPatienceMs));

  X11Window box(program.process().processId());
  ASSERT_TRUE(wait_for(program, [&] { return box.Find(QStringLiteral("ScriptManager Error")); }))
      << program.process().readAllStandardError().toStdString();
  EXPECT_TRUE(box.RequestClose());
  X11Window main_window(program.process().processId());
  ASSERT_TRUE(wait_for(program, [&] {
    return main_window.Find(QStringLiteral("Quorvex 0.3.0.1"));
  })) << program.process().readAllStandardError().toStdString();
  EXPECT_TRUE(main_window.RequestClose());
  ASSERT_TRUE(program.process().waitForFinished(test_support::kPatienceMs));
  EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.process().exitCode(), 0);
  std::filesystem::remove_all(root);
}
