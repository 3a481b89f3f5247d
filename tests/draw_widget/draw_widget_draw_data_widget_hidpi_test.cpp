// The data view at a device-pixel ratio of 2 (run with QT_SCALE_FACTOR=2): tiles, marks, the
// selection and the cursor all work in device pixels; gesture distances stay logical.
#include "draw_widget/view_fixture.h"

#include <QWindow>

#include "data/notebook.h"
#include "draw_widget/draw_data_select_rect.h"
#include "draw_widget/draw_notebook.h"
#include "draw_widget/view_env.h"
#include "support/patience.h"

namespace {

using namespace view_test;

TEST(DataViewHiDpi, WorksInDevicePixels)
{
  data_server::TestServer server;
  DrawDataWidget view;
  view.resize(400, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test_support::kPatienceMs));
  ASSERT_EQ(view.devicePixelRatio(), 2) << "run with QT_SCALE_FACTOR=2";
  auto data = Open(server, view);
  EXPECT_EQ(view.getResolution(), QSize(800, 400));

  const auto [left, right] = view.GetCoords();
  quorvex_data_lib::NotebookRecord rec;
  rec.included = true;
  rec.mark_coord = static_cast<int>(left + (right - left) / 4);
  ASSERT_GE(data->GetNotebook()->SaveRecord(rec), 0);
  view.UpdateNotebook();
  ASSERT_EQ(view.notebook().marks().size(), 1u);
  const int column = view.notebook().marks()[0].x;
  EXPECT_NEAR(column, 200, 1);

  // The mouse arrives in logical pixels and is kept in device pixels.
  QTest::mouseMove(view.windowHandle(), QPoint(50, 30));
  EXPECT_EQ(view.GetLastPos().x, 100);
  EXPECT_EQ(view.GetLastPos().y, 60);
  EXPECT_DOUBLE_EQ(view.GetLastPos().mm, view.position().GetMM(100));

  QTest::mousePress(view.windowHandle(), Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 30));
  QTest::mouseEvent(QTest::MouseMove, view.windowHandle(), Qt::NoButton, Qt::ShiftModifier,
                    QPoint(150, 80));
  EXPECT_EQ(view.selection().rect(), QRect(QPoint(100, 60), QPoint(300, 160)));

  const QImage image = view.grabFramebuffer();
  ASSERT_EQ(image.size(), QSize(800, 400));
  const auto line = view.GetAreas().GetCentralLine();
  ASSERT_TRUE(line);
  // The mark's line sits at its device column, below the central line.
  EXPECT_GT(Count(image, QRect(column, line->b + 2, 1, 400 - line->b - 3), Qt::red), 10);
  // The selection outline at its device rows.
  EXPECT_GT(Count(image, QRect(100, 60, 201, 1), Qt::black), 20);
  QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 80));
  view.SetData(nullptr);
}

TEST(DataViewHiDpi, GestureDistancesAreLogicalPixels)
{
  data_server::TestServer server;
  DrawDataWidget view;
  draw_widget::ViewEnv env;
  env.gestures = [] { return draw_widget::GestureMasks{1, 4, 0x02000001}; };
  view.SetEnv(std::move(env));
  view.resize(400, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test_support::kPatienceMs));
  ASSERT_EQ(view.devicePixelRatio(), 2) << "run with QT_SCALE_FACTOR=2";
  auto data = Open(server, view);
  view.SetScale(1000);
  // 30 logical pixels down double the scale, as at a ratio of 1.
  QTest::mousePress(view.windowHandle(), Qt::MiddleButton, Qt::NoModifier, QPoint(200, 50));
  QTest::mouseEvent(QTest::MouseMove, view.windowHandle(), Qt::NoButton, Qt::NoModifier,
                    QPoint(200, 80));
  EXPECT_EQ(view.GetScale(), 2000);
  QTest::mouseRelease(view.windowHandle(), Qt::MiddleButton, Qt::NoModifier, QPoint(200, 80));
  EXPECT_EQ(view.GetScale(), 2000);
  view.SetData(nullptr);
}

}  // namespace
