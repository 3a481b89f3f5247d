#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QString>
#include <gtest/gtest.h>

#include "app/application.h"
#include "areas/calc.h"
#include "utils/dialogs.h"
#include "app/mainwindow.h"
#include "data_server/test_server.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "settings/settings.h"
#include "support/deadline_room.h"
#include "support/forward_dialogs.h"
#include "support/wait_until.h"

// One controller per test, talking to one in-process data server per test suite. The controller's
// dialogs are the fixture's `answers` (warning boxes collected in `boxes`, the open-file dialog
// answered from `next_open_file`), which a test may change at any time; so is the notebook's
// report menu (`run_menu`).
class ControllerTest : public ::testing::Test
{
protected:
  struct Box
  {
    QString title;
    QString text;
  };

  static void SetUpTestSuite() { s_server = new data_server::TestServer(); }
  static void TearDownTestSuite()
  {
    delete s_server;
    s_server = nullptr;
  }

  void SetUp() override
  {
    answers.warning = [this](QWidget*, const QString& title, const QString& text) {
      boxes.push_back({title, text});
    };
    answers.open_file = [this](QWidget*, const QString&, const QString& start, const QString&) {
      open_dialog_start = start;
      return next_open_file;
    };
    app = std::make_unique<Application>(*qApp, Env());
    GeneralProperties& general = Application::settings_user().generalProperties();
    general.proxyHost = QString::fromStdString(s_server->host());
    general.proxyPort = s_server->port();
  }

  void TearDown() override { app.reset(); }

  // The controller's surroundings: everything goes through the fixture's answers.
  ApplicationEnv Env()
  {
    ApplicationEnv env;
    env.dialogs = forward_to(answers);
    env.run_menu = [this](QMenu* menu, const QPoint& pos) {
      return run_menu ? run_menu(menu, pos) : menu->exec(pos);
    };
    env.clock = pause_clock;
    env.deadlines = deadlines;
    return env;
  }

  // Opens `path` as the user does and waits until the opening has ended: the window took the
  // recording, or told why it could not (the calls of an opening run off the GUI thread).
  void OpenAndWait(const QString& path)
  {
    app->OpenPsp(path);
    EXPECT_TRUE(test_support::WaitUntil([this] { return !app->opening(); })) << "still opening";
  }

  static MainWindow* main_window()
  {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<MainWindow*>(widget))
        return window;
    return nullptr;
  }

  static QString passport(const std::string& name)
  {
    return QString::fromStdString(s_server->passport(name));
  }

  static data_server::TestServer& server() { return *s_server; }

  // The first band of `bands` that shows channels; GetAreaCount() when none does.
  static size_t first_band_with_channels(const areas::Calc& bands)
  {
    size_t band = 0;
    while (band < bands.GetAreaCount() && bands.GetKeys(band).empty())
      ++band;
    return band;
  }

  utils::Dialogs answers;
  std::function<QAction*(QMenu*, const QPoint&)> run_menu;
  // The clock the recordings the controller opens measure their pauses on (ApplicationEnv::clock);
  // empty: the steady clock. A fixture that counts what a pause lets through sets it before
  // ControllerTest::SetUp, to a test_support::HeldClock's.
  data::BlockCache::Clock pause_clock;
  // The deadlines of the recordings it opens (ApplicationEnv::deadlines): the program's, with
  // room for a slower build. A fixture that tests a deadline sets its own before SetUp.
  quorvex_data_lib::Deadlines deadlines = test_support::Roomy();
  std::unique_ptr<Application> app;
  std::vector<Box> boxes;
  QString next_open_file;
  QString open_dialog_start;

private:
  static inline data_server::TestServer* s_server = nullptr;
};
