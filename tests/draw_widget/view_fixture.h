#pragma once

// A data view over the bundled data server's standard recording, shown on screen with the default
// band layout, for the view's OpenGL tests.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <QColor>
#include <QImage>
#include <QTest>

#include "areas/area_loader.h"
#include "areas/calc.h"
#include "data/data.h"
#include "data_server/test_server.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_data_widget_param.h"
#include "settings/draw_parameters.h"
#include "support/deadline_room.h"
#include "support/patience.h"

namespace view_test {

constexpr int kWidth = 800;
constexpr int kHeight = 400;

// Opens `passport` on the server and shows it in `view` as the application does: the recording,
// then the default layout with the user's drawing settings and every channel visible.
// Through `port` and `host` (a proxy in front of the server) when they are given. The client's
// deadlines have room in a slow build (test_support::Roomy); a case that tests one sets its own.
inline std::unique_ptr<Data> Open(data_server::TestServer& server, DrawDataWidget& view,
                                  const std::string& passport = "standard.xml", int port = 0,
                                  const std::string& host = {})
{
  auto data = std::make_unique<Data>(server.passport(passport), port ? port : server.port(),
                                     port ? host : server.host());
  data->set_deadlines(test_support::Roomy());
  view.SetData(data.get());
  areas::Calc calc;
  areas::AreaLoader::load(data->scheme(), *data->channels(), calc);
  const DrawParameters params;
  const data::ChannelKeys keys = data->channels()->keys();
  view.SetParams(&calc, &params, nullptr, &keys);
  return data;
}

// Shows the view at its test size and waits until it is on screen.
inline void Show(DrawDataWidget& view)
{
  view.resize(kWidth, kHeight);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test_support::kPatienceMs));
}

inline QColor At(const QImage& image, int x, int y)
{
  return QColor(image.pixel(x, y));
}

// Count of pixels in the rectangle that have exactly this colour.
inline int Count(const QImage& image, const QRect& rect, const QColor& color)
{
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      n += QColor(image.pixel(x, y)).rgb() == color.rgb() ? 1 : 0;
  return n;
}

// Rows of the rectangle holding at least one pixel of this colour: (first, last), or none.
inline std::optional<std::pair<int, int>> RowsWith(const QImage& image, const QRect& rect,
                                                   const QColor& color)
{
  std::optional<std::pair<int, int>> rows;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (QColor(image.pixel(x, y)).rgb() == color.rgb()) {
        if (!rows)
          rows = std::pair{y, y};
        rows->second = y;
        break;
      }
  return rows;
}

}  // namespace view_test
