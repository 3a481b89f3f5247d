#pragma once

#include <QString>

#include "app/controller_fixture.h"
#include "settings/settings.h"
#include "support/altering_proxy.h"

// A controller whose data server is reached through an altering proxy: a test changes or holds
// back the server's replies through `proxy` before it opens a recording.
class ProxiedControllerTest : public ControllerTest
{
protected:
  void SetUp() override
  {
    ControllerTest::SetUp();
    GeneralProperties& general = Application::settings_user().generalProperties();
    general.proxyHost = QString::fromStdString(proxy.host());
    general.proxyPort = proxy.port();
  }

  test_support::AlteringProxy proxy{server().host(), server().port()};
};
