#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/dialog_hooks.h"
#include "app/mainwindow.h"
#include "data_server/test_server.h"
#include "settings/settings.h"

// One controller per test, talking to one in-process data server per test suite. Warning boxes
// and the open-file dialog are answered by the fixture instead of a modal loop.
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
    DialogHooks::SetWarning([this](QWidget*, const QString& title, const QString& text) {
      boxes.push_back({title, text});
    });
    DialogHooks::SetOpenFile(
        [this](QWidget*, const QString&, const QString& start, const QString&) {
          open_dialog_start = start;
          return next_open_file;
        });
    app = std::make_unique<Application>(*qApp);
    GeneralProperties& general = Application::settings_user().generalProperties();
    general.proxyHost = QString::fromStdString(s_server->host());
    general.proxyPort = s_server->port();
  }

  void TearDown() override
  {
    app.reset();
    DialogHooks::SetWarning({});
    DialogHooks::SetOpenFile({});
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

  std::unique_ptr<Application> app;
  std::vector<Box> boxes;
  QString next_open_file;
  QString open_dialog_start;

private:
  static inline data_server::TestServer* s_server = nullptr;
};
