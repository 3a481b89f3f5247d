// The data view on screen over the bundled data server: painting, paging and zoom, gestures,
// selection, notebook marks, the context menu, off-screen images and surviving failures.
#include "draw_widget/view_fixture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <map>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include "data/notebook.h"
#include "data/path_query.h"
#include "data_server/track_layout.h"
#include "draw_widget/draw_data_select_rect.h"
#include "draw_widget/draw_notebook.h"
#include "draw_widget/draw_widget_drawer.h"
#include "draw_widget/view_env.h"
#include "scripts/scripts_manager.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"

namespace {

using namespace view_test;

const QColor kGrey(128, 128, 128);
const QColor kLines(0x40, 0x40, 0x40);
const QColor kBackground(0xe1, 0xfa, 0xfa);

class DataView : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The view's signals carry band numbers as size_t.
    qRegisterMetaType<size_t>("size_t");
    // The view's gestures and script manager are the fixture's, read at every use.
    draw_widget::ViewEnv env;
    env.gestures = [this] { return gestures; };
    env.scripts = [this] { return script_manager; };
    view.SetEnv(std::move(env));
    Show(view);
    data = Open(server, view);
  }
  void TearDown() override { view.SetData(nullptr); }

  // The central line's rows in the view.
  areas::Calc::Bar Line() const
  {
    const auto line = view.GetAreas().GetCentralLine();
    EXPECT_TRUE(line.has_value());
    return line.value_or(areas::Calc::Bar(0, 0));
  }
  // The first band holding channels: index and rows.
  std::pair<size_t, areas::Calc::Bar> FirstBand() const
  {
    const auto& calc = view.GetAreas();
    for (size_t i = 0; i < calc.GetAreaCount(); ++i)
      if (!calc.IsCoordBar(i))
        if (const auto bar = calc.GetBar(i, nullptr))
          return {i, *bar};
    ADD_FAILURE() << "no band";
    return {0, areas::Calc::Bar(0, 0)};
  }
  QWindow* window() { return view.windowHandle(); }

  draw_widget::GestureMasks gestures;
  const ScriptManager* script_manager = nullptr;
  data_server::TestServer server;
  DrawDataWidget view;
  std::unique_ptr<Data> data;
};

TEST(DataViewEmpty, WithoutRecordingOnlyTheBackground)
{
  DrawDataWidget view;
  Show(view);
  const QImage image = view.grabFramebuffer();
  ASSERT_FALSE(image.isNull());
  const QColor bg = view.GetDrawParams().background;
  EXPECT_EQ(bg, view.palette().color(QPalette::Window));
  EXPECT_EQ(Count(image, image.rect(), bg), image.width() * image.height());
}

// The tile builder's set-up (shaders, colour map, the software renderer's code for its passes, the
// memory of a tile) is done when the view is first shown, not in the first frame of the first
// recording, whose wait for its blocks it would lengthen: a tile of the view's height is left as
// a spare for that frame.
TEST(DataViewEmpty, ReadiesTheTileBuilderWhenFirstShown)
{
  DrawDataWidget view;
  Show(view);
  ASSERT_NE(view.drawer(), nullptr);
  EXPECT_EQ(view.drawer()->builder().spares().size(), 1u);
}

TEST_F(DataView, DrawsTilesAndThePathCoordinateAtBothEnds)
{
  // The path at the edges comes from the server after the first frame.
  view.grabFramebuffer();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !view.path_query().asking(); }));
  const QImage image = view.grabFramebuffer();
  ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
  // Tiles cover the whole view: no grey anywhere, the background colour in the bands.
  EXPECT_EQ(Count(image, image.rect(), kGrey), 0);
  const auto [band, rows] = FirstBand();
  EXPECT_GT(Count(image, QRect(0, rows.a + 1, kWidth, rows.height() - 2), kBackground), kWidth);

  // Inside the central line, between the band lines at its edges.
  const auto line = Line();
  const QRect left_text(0, line.a + 1, 120, line.height() - 1);
  const QRect right_text(kWidth - 120, line.a + 1, 120, line.height() - 1);
  const auto left_rows = RowsWith(image, left_text, kLines);
  const auto right_rows = RowsWith(image, right_text, kLines);
  ASSERT_TRUE(left_rows && right_rows);
  // Digits span most of the glyph cell.
  EXPECT_GE(left_rows->second - left_rows->first, 6);
  EXPECT_GE(right_rows->second - right_rows->first, 6);
  // The left text starts at column 0, the right one ends at the right edge.
  EXPECT_GT(Count(image, QRect(0, line.a + 1, 4, line.height() - 1), kLines), 0);
  EXPECT_GT(Count(image, QRect(kWidth - 5, line.a + 1, 5, line.height() - 1), kLines), 0);
}

TEST_F(DataView, AtARailJointTheStraightBandShowsTheBottomEchoBrokenOverHolesAndTheGap)
{
  // Two and a half metres around the first joint of rail 1 (recorded where it lies: no carriage
  // lag).
  std::vector<int64_t> joints;
  const data_server::TrackLayout layout(1001);  // the standard recording's seed
  layout.Joints(1, 10'000, 100'000, joints);
  ASSERT_FALSE(joints.empty());
  const int64_t joint = joints.front();
  std::vector<int64_t> holes;
  layout.BoltHoles(joint, holes);
  view.SetScale(6000);
  view.SetCoord(int(joint));
  const QImage image = view.grabFramebuffer();
  const auto [left, right] = view.GetCoords();
  ASSERT_LT(left, double(joint - 1200));
  ASSERT_GT(right, double(joint + 1200));
  const auto column = [&](double x) { return int((x - left) / (right - left) * kWidth); };
  const auto band = view.GetAreas().GetArea({1, 1});
  ASSERT_TRUE(band.has_value());
  const auto rows = view.GetAreas().GetBar(*band, nullptr);
  ASSERT_TRUE(rows.has_value());
  // An echo drawn strongly, unlike the background and the pale grain.
  const auto strong = [&](int x, int y) {
    const QColor c = At(image, x, y);
    return c.red() + c.green() < 300;
  };
  // The line: the rows that are strong in most columns of plain rail on both sides.
  std::vector<int> plain;
  for (int x = column(joint - 1150); x <= column(joint - 450); ++x)
    plain.push_back(x);
  for (int x = column(joint + 450); x <= column(joint + 1150); ++x)
    plain.push_back(x);
  std::vector<int> line;
  for (int y = rows->a + 1; y < rows->b; ++y) {
    int n = 0;
    for (const int x : plain)
      n += strong(x, y);
    if (n * 10 >= int(plain.size()) * 6)
      line.push_back(y);
  }
  ASSERT_FALSE(line.empty());
  ASSERT_LE(line.size(), 6u);  // a line, not a filled band
  const auto line_at = [&](int64_t x) {
    for (int dx = -1; dx <= 1; ++dx)
      for (const int y : line)
        if (strong(column(double(x)) + dx, y))
          return true;
    return false;
  };
  // Broken over every hole and at the gap, whole between the holes.
  for (const int64_t hole : holes)
    EXPECT_FALSE(line_at(hole)) << hole;
  EXPECT_FALSE(line_at(joint));
  int between = 0;
  for (size_t i = 1; i < holes.size(); ++i) {
    const int64_t mid = (holes[i] + holes[i - 1]) / 2;
    if (std::abs(mid - joint) > 30) {
      EXPECT_TRUE(line_at(mid)) << mid;
      ++between;
    }
  }
  EXPECT_GE(between, 2);
  // Over each hole its own short echo, off the line.
  for (const int64_t hole : holes) {
    bool echo = false;
    for (int y = rows->a + 1; y < rows->b; ++y)
      if (std::find(line.begin(), line.end(), y) == line.end())
        for (int dx = -1; dx <= 1; ++dx)
          echo |= strong(column(double(hole)) + dx, y);
    EXPECT_TRUE(echo) << hole;
  }
}

// The path at the view's edges is asked for once per place, without waiting for the answer: a
// frame draws "---" until it comes, and the frames at the same place ask nothing more.
TEST_F(DataView, OneGetPathCoordPerPlaceOfTheView)
{
  const auto answered = [&] {
    return test_support::WaitUntil([&] { return !view.path_query().asking(); });
  };
  view.grabFramebuffer();
  ASSERT_TRUE(answered());
  server.control().ResetCounters();
  view.grabFramebuffer();
  view.grabFramebuffer();
  EXPECT_EQ(server.control().Calls("GetPathCoord"), 0);

  view.SetCoord(data->coords().first + 5000);
  const QImage asked = view.grabFramebuffer();
  // Sent without waiting: the server counts it once its answer is in.
  ASSERT_TRUE(answered());
  EXPECT_EQ(server.control().Calls("GetPathCoord"), 1);
  const QImage drawn = view.grabFramebuffer();
  EXPECT_EQ(server.control().Calls("GetPathCoord"), 1);
  EXPECT_NE(asked, drawn) << "the answer is not drawn";
}

// The path at the view's edges that failed is asked again when the server answers again, from the
// event loop, without the view moving.
TEST_F(DataView, AFailedPathAtTheEdgesIsAskedAgainWhenTheServerAnswersAgain)
{
  const auto answered = [&] {
    return test_support::WaitUntil([&] { return !view.path_query().asking(); });
  };
  view.grabFramebuffer();
  ASSERT_TRUE(answered());
  server.control().FailNext("GetPathCoord", 1, grpc::StatusCode::INTERNAL, "no path table");
  testing::internal::CaptureStderr();
  view.SetCoord(data->coords().first + 5000);
  // One frame asks; no other frame is drawn meanwhile, which would ask again by itself.
  view.setUpdatesEnabled(false);
  view.grabFramebuffer();
  ASSERT_TRUE(answered());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(view.path_query().failure(), "Failed to request Path Coord: 13: no path table");

  server.control().ResetCounters();
  view.ServerAnswersAgain();
  EXPECT_EQ(server.control().Calls("GetPathCoord"), 0) << "asked within the client's call";
  QCoreApplication::processEvents();
  ASSERT_TRUE(view.path_query().asking() || server.control().Calls("GetPathCoord") == 1)
      << "not asked again";
  ASSERT_TRUE(answered());
  EXPECT_EQ(server.control().Calls("GetPathCoord"), 1);
  EXPECT_EQ(view.path_query().failure(), "");
  view.setUpdatesEnabled(true);
}

TEST_F(DataView, AFrameWiderThanTheBlockCacheAsksForEachBlockOnceAndKeepsThemAll)
{
  // A tile as wide as a full-HD view.
  view.resize(1920, kHeight);
  view.grabFramebuffer();
  server.control().ResetCounters();
  view.SetScale(1000000);
  view.SetCoord(data->coords().first + 1000000);
  const size_t built_before = view.drawer()->built();
  view.grabFramebuffer();
  const size_t tiles = view.drawer()->built() - built_before;
  std::map<int32_t, int> requests;
  for (const auto& request : server.control().DataRequests())
    ++requests[request.start_mm];
  // A frame over more blocks than the block cache keeps at first still asks for each of them
  // once.
  EXPECT_GT(requests.size(), data::BlockCache::kCapacity);
  for (const auto& [start, count] : requests)
    EXPECT_EQ(count, 1) << start;

  // A drawing setting changed: every tile is built again, from blocks the cache kept.
  server.control().ResetCounters();
  // The fixture opened the view with the default settings.
  DrawParameters changed;
  changed.show_block_border = 1 - changed.show_block_border;
  view.SetParams(nullptr, &changed, nullptr, nullptr);
  const size_t built_after = view.drawer()->built();
  view.grabFramebuffer();
  EXPECT_EQ(view.drawer()->built() - built_after, tiles);
  EXPECT_TRUE(server.control().DataRequests().empty())
      << server.control().DataRequests().size() << " GetData calls";
}

TEST_F(DataView, DashesWhereTheServerHasNoPathCoordinate)
{
  // Far beyond the recording (and the two kilometres of path table after it).
  view.SetCoord(data->coords().second + 10'000'000);
  view.grabFramebuffer();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !view.path_query().asking(); }));
  const QImage image = view.grabFramebuffer();
  const auto line = Line();
  // Inside the central line, between the band lines at its edges.
  const auto rows = RowsWith(image, QRect(0, line.a + 1, kWidth, line.height() - 1), kLines);
  ASSERT_TRUE(rows);
  // "---" is a stroke of at most two rows.
  EXPECT_LE(rows->second - rows->first, 1);
}

TEST_F(DataView, OpensAtTheFirstCoordinate)
{
  for (const std::string passport : {"standard.xml", "negative_start.xml"}) {
    view.SetData(nullptr);
    data.reset();
    data = Open(server, view, passport);
    // The application sets the initial scale right after opening.
    view.SetScale(15000);
    EXPECT_EQ(view.GetScale(), 15000);
    EXPECT_DOUBLE_EQ(view.position().GetCoord(), data->coords().first) << passport;
  }
  // Later scale changes keep the left anchor.
  view.SetCoord(5000);
  view.SetScale(30000);
  EXPECT_NE(view.position().GetCoord(), 5000.0);
}

TEST_F(DataView, PagingAndZoom)
{
  QSignalSpy scales(&view, &DrawDataWidget::scale_changed);
  view.SetScale(1000);
  view.SetCoord(100000);
  struct Case
  {
    DrawDataWidget::EAction action;
    int scale_after;
    double shift_in_widths;  // movement of the left edge, in view widths (before the step)
  };
  const Case cases[] = {
      {DrawDataWidget::ZoomIn, 600, std::nan("")},   {DrawDataWidget::ZoomOut, 1000, std::nan("")},
      {DrawDataWidget::ZoomOut, 1666, std::nan("")}, {DrawDataWidget::ZoomIn, 999, std::nan("")},
      {DrawDataWidget::PageNext, 999, 0.6},          {DrawDataWidget::PagePrev, 999, -0.6},
  };
  for (const auto& c : cases) {
    const auto [left, right] = view.GetCoords();
    const double centre = view.position().GetCoord();
    view.Action(c.action);
    EXPECT_EQ(view.GetScale(), c.scale_after);
    if (std::isnan(c.shift_in_widths))
      EXPECT_DOUBLE_EQ(view.position().GetCoord(), centre);  // zoom keeps the centre
    else
      EXPECT_NEAR(view.GetCoords().first - left, c.shift_in_widths * (right - left), 1e-6);
  }
  ASSERT_GE(scales.count(), 5);
  EXPECT_EQ(scales.last().at(0).toInt(), 999);

  // Out-of-range values do nothing at all.
  scales.clear();
  const auto before = view.GetCoords();
  view.Action(static_cast<DrawDataWidget::EAction>(7));
  EXPECT_EQ(view.GetCoords(), before);
  EXPECT_EQ(scales.count(), 0);

  // Clamped scales are reported clamped.
  view.SetScale(5);
  EXPECT_EQ(view.GetScale(), 10);
  EXPECT_EQ(scales.last().at(0).toInt(), 10);
  view.SetScale(2000000);
  EXPECT_EQ(scales.last().at(0).toInt(), 1000000);
}

TEST_F(DataView, PanDragFollowsThePointerAndCommitsOnRelease)
{
  view.SetScale(1000);
  view.SetCoord(50000);
  const auto [left, right] = view.GetCoords();
  const double mm_per_px = (right - left) / kWidth;
  QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 100));
  QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::NoModifier, QPoint(300, 100));
  // Dragging to the left shows larger coordinates.
  EXPECT_NEAR(view.GetCoords().first - left, 100 * mm_per_px, 1e-6);
  EXPECT_DOUBLE_EQ(view.position().GetCoord(), 50000.0);  // not committed yet
  QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
  EXPECT_NEAR(view.position().GetCoord(), 50000.0 + 100 * mm_per_px, 1e-6);
}

TEST_F(DataView, ScaleDragWithTheConfiguredGesture)
{
  gestures = draw_widget::GestureMasks{1, 4, 0x02000001};
  view.SetScale(1000);
  QSignalSpy scales(&view, &DrawDataWidget::scale_changed);
  QTest::mousePress(window(), Qt::MiddleButton, Qt::NoModifier, QPoint(400, 100));
  QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::NoModifier, QPoint(400, 130));
  EXPECT_EQ(view.GetScale(), 2000);  // 30 px down doubles the scale
  QTest::mouseRelease(window(), Qt::MiddleButton, Qt::NoModifier, QPoint(400, 130));
  EXPECT_EQ(view.GetScale(), 2000);
  ASSERT_FALSE(scales.isEmpty());
  EXPECT_EQ(scales.last().at(0).toInt(), 2000);

  // The default settings have no scale gesture: the middle button does nothing.
  gestures = {};
  QTest::mousePress(window(), Qt::MiddleButton, Qt::NoModifier, QPoint(400, 100));
  QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::NoModifier, QPoint(400, 160));
  QTest::mouseRelease(window(), Qt::MiddleButton, Qt::NoModifier, QPoint(400, 160));
  EXPECT_EQ(view.GetScale(), 2000);
}

TEST_F(DataView, SelectionRectangleAndPlainDescription)
{
  const auto [band, rows] = FirstBand();
  const int top = rows.a + 10;
  const int bottom = rows.b - 10;
  QTest::mousePress(window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, top));
  EXPECT_TRUE(view.selection().active());
  QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::ShiftModifier,
                    QPoint(300, bottom));
  EXPECT_EQ(view.selection().rect(), QRect(QPoint(100, top), QPoint(300, bottom)));

  const QImage image = view.grabFramebuffer();
  ASSERT_NE(view.selection().tooltip(), nullptr);
  const QString text = view.selection().tooltip()->text();
  // No script manager installed: the plain text with delays and length.
  EXPECT_TRUE(text.startsWith("dT=")) << text.toStdString();
  EXPECT_TRUE(text.contains("мкс")) << text.toStdString();
  EXPECT_TRUE(text.contains("\ndL=")) << text.toStdString();
  // The dotted outline: black and white pixels along the top edge.
  EXPECT_GT(Count(image, QRect(100, top, 201, 1), Qt::black), 20);
  EXPECT_GT(Count(image, QRect(100, top, 201, 1), Qt::white), 20);

  // The pan gesture did not start: the view did not move.
  QTest::mouseRelease(window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(300, bottom));
  EXPECT_FALSE(view.selection().active());
  EXPECT_EQ(view.selection().tooltip(), nullptr);
}

TEST_F(DataView, SelectionFallsBackToThePlainTextWhenTheScriptCannotBeSupplied)
{
  // A plain file stands where the script folder belongs: the selection script cannot be copied.
  test_support::ScopedEnv data_home("XDG_DATA_HOME");
  const std::filesystem::path root =
      std::filesystem::path(*data_home.saved()).parent_path() / "blocked-scripts";
  std::filesystem::create_directories(root / "Kestrin");
  std::ofstream(root / "Kestrin" / "Quorvex") << "not a folder";
  data_home.set(root.string());
  std::vector<std::string> load_errors;
  ScriptManager scripts([&](const std::string& text) { load_errors.push_back(text); });
  EXPECT_EQ(load_errors.size(), 1u);
  script_manager = &scripts;

  const auto [band, rows] = FirstBand();
  testing::internal::CaptureStderr();
  QTest::mousePress(window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, rows.a + 10));
  QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::ShiftModifier,
                    QPoint(300, rows.b - 10));
  const QImage one = view.grabFramebuffer();
  view.grabFramebuffer();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(view.selection().tooltip(), nullptr);
  const QString text = view.selection().tooltip()->text();
  QTest::mouseRelease(window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(300, rows.b - 10));
  script_manager = nullptr;
  std::filesystem::remove_all(root);

  EXPECT_TRUE(text.startsWith("dT=")) << text.toStdString();
  EXPECT_TRUE(text.contains("\ndL=")) << text.toStdString();
  // The outline is still drawn, and the failure is written once for two frames.
  EXPECT_GT(Count(one, QRect(100, rows.a + 10, 201, 1), Qt::black), 20);
  const auto line = err.find("DrawDataWidget::Selection: ");
  ASSERT_NE(line, std::string::npos) << err;
  EXPECT_EQ(err.find("DrawDataWidget::Selection: ", line + 1), std::string::npos) << err;
}

TEST_F(DataView, SelectionAcrossBandsGivesOnlyTheLength)
{
  const auto line = Line();
  QTest::mousePress(window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(300, line.a - 20));
  // Dragged up and to the left: same description as the normalised rectangle.
  QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::ShiftModifier,
                    QPoint(100, line.b + 20));
  view.grabFramebuffer();
  ASSERT_NE(view.selection().tooltip(), nullptr);
  EXPECT_TRUE(view.selection().tooltip()->text().startsWith("dL="))
      << view.selection().tooltip()->text().toStdString();
  QTest::mouseRelease(window(), Qt::RightButton, Qt::NoModifier, QPoint(100, line.b + 20));
  EXPECT_FALSE(view.selection().active());
  // Leave no button held for the tests that follow.
  QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, QPoint(100, line.b + 20));
}

TEST_F(DataView, CursorReadoutAndControlFreeze)
{
  QSignalSpy cursor(&view, &DrawDataWidget::cursor_position);
  const auto [band, rows] = FirstBand();
  QTest::mouseMove(window(), QPoint(200, rows.a + rows.height() / 2));
  ASSERT_FALSE(cursor.isEmpty());
  EXPECT_EQ(cursor.last().at(0).value<size_t>(), band);
  EXPECT_EQ(view.GetLastPos().x, 200);
  EXPECT_EQ(cursor.last().at(1).toInt(), static_cast<int>(std::lround(view.position().GetMM(200))));

  const int emitted = cursor.count();
  QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::ControlModifier,
                    QPoint(250, rows.a + 5));
  EXPECT_EQ(cursor.count(), emitted);
  EXPECT_EQ(view.GetLastPos().x, 200);

  // With no band under the cursor: x, y and mm follow, the band is cleared, nothing is emitted.
  const areas::Calc empty;
  view.SetParams(&empty, nullptr, nullptr, nullptr);
  const int before = cursor.count();
  QTest::mouseMove(window(), QPoint(300, 20));
  EXPECT_EQ(cursor.count(), before);
  EXPECT_EQ(view.GetLastPos().x, 300);
  EXPECT_EQ(view.GetLastPos().y, 20);
  EXPECT_FALSE(view.GetLastPos().area.has_value());
  EXPECT_DOUBLE_EQ(view.GetLastPos().mm, view.position().GetMM(300));
}

TEST_F(DataView, NotebookMarksContextMenuAndDoubleClick)
{
  view.SetScale(1000);
  view.SetCoord(data->coords().first + 2000);
  const auto [left, right] = view.GetCoords();
  quorvex_data_lib::NotebookRecord rec;
  rec.mark_coord = static_cast<int>(left + (right - left) / 4);
  rec.included = true;
  rec.ntb_type = "<script>";
  const int included_id = data->GetNotebook()->SaveRecord(rec);
  rec.id = -1;
  rec.included = false;
  rec.mark_coord = static_cast<int>(left + (right - left) * 3 / 4);
  const int draft_id = data->GetNotebook()->SaveRecord(rec);
  ASSERT_GE(included_id, 0);
  ASSERT_GE(draft_id, 0);
  view.UpdateNotebook();

  std::map<int, int> column;
  for (const auto& mark : view.notebook().marks())
    column[mark.id] = mark.x;
  ASSERT_TRUE(column.count(included_id) && column.count(draft_id));
  // Mark coordinates are whole millimetres, about two columns each at this scale.
  const auto expected_column = [&](int mark) { return kWidth * (mark - left) / (right - left); };
  EXPECT_NEAR(column[included_id],
              expected_column(data->GetNotebook()->records().at(included_id).mark_coord), 1);
  EXPECT_NEAR(column[draft_id],
              expected_column(data->GetNotebook()->records().at(draft_id).mark_coord), 1);

  const QImage image = view.grabFramebuffer();
  const auto line = Line();
  const QRect below(0, line.b + 2, 1, kHeight - line.b - 3);
  EXPECT_GT(Count(image, below.translated(column[included_id], 0), Qt::red), 10);
  EXPECT_GT(Count(image, below.translated(column[draft_id], 0), QColor(180, 180, 180)), 10);
  EXPECT_EQ(Count(image, below.translated(column[draft_id], 0), Qt::red), 0);

  // Context menu over the included mark's icon, with the cursor in a band.
  const auto [band, rows] = FirstBand();
  QTest::mouseMove(window(), QPoint(column[included_id], rows.a + 5));
  const QPoint icon((column[included_id]), (line.a + line.b) / 2);
  auto menu = view.CreateContextMenu(icon);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Remove Note Record");
  EXPECT_EQ(menu->actions()[1]->text(), "Add Note Record");
  QSignalSpy removed(&view, &DrawDataWidget::on_remove_note_rec);
  QSignalSpy added(&view, &DrawDataWidget::on_add_note_rec);
  menu->actions()[0]->trigger();
  menu->actions()[1]->trigger();
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.at(0).at(0).toInt(), included_id);
  ASSERT_EQ(added.count(), 1);
  EXPECT_EQ(added.at(0).at(0).value<size_t>(), band);
  EXPECT_EQ(added.at(0).at(1).toInt(), static_cast<int>(std::lround(view.GetLastPos().mm)));

  // Double-click on the draft mark asks to edit it.
  QSignalSpy edit(&view, &DrawDataWidget::on_edit_note_rec);
  QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(column[draft_id], (line.a + line.b) / 2));
  ASSERT_EQ(edit.count(), 1);
  EXPECT_EQ(edit.at(0).at(0).toInt(), draft_id);

  // The tool tip text escapes the record's HTML.
  const auto* hit = view.notebook().pt2crecord(icon);
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(draw_widget::DrawNotebook::Describe(*hit).contains("&lt;script&gt;"));

  // Away from marks, with no band under the cursor: no menu at all.
  const areas::Calc empty;
  view.SetParams(&empty, nullptr, nullptr, nullptr);
  QTest::mouseMove(window(), QPoint(10, 30));
  EXPECT_FALSE(view.GetLastPos().area.has_value());
  EXPECT_EQ(view.CreateContextMenu(QPoint(10, 30)), nullptr);
  // Over a mark (its icon now at the top, without a central line) only the removal is offered.
  const auto top_menu = view.CreateContextMenu(QPoint(column[draft_id], 8));
  ASSERT_NE(top_menu, nullptr);
  ASSERT_EQ(top_menu->actions().size(), 1);
  EXPECT_EQ(top_menu->actions()[0]->text(), "Remove Note Record");
}

TEST_F(DataView, OffscreenImages)
{
  // A picture waits for no block: the first one of a place may lack some (grey), the one after
  // they came has them all.
  const int at = data->coords().first + 1000;
  ASSERT_FALSE(view.DrawOffscreen(QSize(300, 200), at, 1000).isNull());
  ASSERT_TRUE(test_support::WaitUntil([&] { return !data->blocks_on_the_way(); }));
  const QImage image = view.DrawOffscreen(QSize(300, 200), at, 1000);
  ASSERT_EQ(image.size(), QSize(300, 200));
  EXPECT_EQ(Count(image, image.rect(), kGrey), 0);
  EXPECT_GT(Count(image, image.rect(), kBackground), 300);
  EXPECT_TRUE(view.DrawOffscreen(QSize(0, 200), 0, 1000).isNull());
  EXPECT_TRUE(view.DrawOffscreen(QSize(300, 0), 0, 1000).isNull());

  // A view whose context never existed gives a null image.
  DrawDataWidget hidden;
  EXPECT_TRUE(hidden.DrawOffscreen(QSize(300, 200), 0, 1000).isNull());

  // Without a recording: the background, no marks.
  view.SetData(nullptr);
  const QImage empty = view.DrawOffscreen(QSize(100, 50), 0, 1000);
  ASSERT_EQ(empty.size(), QSize(100, 50));
  EXPECT_EQ(Count(empty, empty.rect(), view.GetDrawParams().background), 100 * 50);
}

TEST_F(DataView, ServerFailureMidSessionIsReportedOnceAndPaintingGoesOn)
{
  const auto first = data->coords().first;
  view.SetCoord(first + 3000);
  view.grabFramebuffer();
  // A notebook mark where the view goes next; the notebook stays readable without the server.
  quorvex_data_lib::NotebookRecord rec;
  rec.included = true;
  rec.mark_coord = first + 300000;
  ASSERT_GE(data->GetNotebook()->SaveRecord(rec), 0);

  server.Stop();
  testing::internal::CaptureStderr();
  view.SetCoord(first + 300000);  // tiles not cached: their blocks cannot be loaded
  const auto [band, rows] = FirstBand();
  const int top = rows.a + 10;
  const int bottom = rows.b - 10;
  QTest::mousePress(window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, top));
  QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, Qt::ShiftModifier,
                    QPoint(300, bottom));
  const QImage one = view.grabFramebuffer();
  // The failed path request is taken (and reported) on the GUI thread.
  EXPECT_TRUE(test_support::WaitUntil([&] { return !view.path_query().asking(); }));
  const QImage two = view.grabFramebuffer();
  EXPECT_TRUE(test_support::WaitUntil([&] { return !view.path_query().asking(); }));
  const std::string err = testing::internal::GetCapturedStderr();
  QTest::mouseRelease(window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(300, bottom));
  EXPECT_FALSE(one.isNull());
  // The failed path-coordinate request is reported, and a repeated failure is not written again.
  // The transport's own detail may change between two attempts (refused, then the handshake
  // shut down), so the lines are compared rather than counted.
  std::set<std::string> path_lines;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("DrawDataWidget::DrawPathCoord: ", 0) == 0) {
      EXPECT_TRUE(path_lines.insert(line).second) << "written twice: " << line;
    }
  }
  EXPECT_FALSE(path_lines.empty()) << err;

  // The mark and the selection outline are still drawn.
  ASSERT_EQ(view.notebook().marks().size(), 1u);
  const int column = view.notebook().marks()[0].x;
  const auto line = Line();
  EXPECT_GT(Count(two, QRect(column, line.b + 2, 1, kHeight - line.b - 3), Qt::red), 10);
  EXPECT_GT(Count(two, QRect(100, top, 201, 1), Qt::black), 20);

  // Below the central line and left of the mark the tiles lack their data: they are the grey of a
  // failed tile, never clean rail, and are not kept: every frame builds them again, so they fill
  // in once the server answers again.
  const QRect lower(0, line.b + 2, column - 4, kHeight - line.b - 3);
  EXPECT_EQ(Count(two, lower, QColor(128, 128, 128)) + Count(two, lower, QColor(127, 127, 127)),
            lower.width() * lower.height());
  const size_t built = view.drawer()->built();
  view.grabFramebuffer();
  EXPECT_GE(view.drawer()->built(), built + 1);
  server.Restart();

  // A healthy frame, by contrast, comes from the cache alone.
  view.SetCoord(first + 3000);
  view.grabFramebuffer();
  const size_t cached = view.drawer()->built();
  view.grabFramebuffer();
  EXPECT_EQ(view.drawer()->built(), cached);
}

class FailingDrawer : public DrawDataWidget
{
protected:
  std::unique_ptr<draw_widget::Drawer> make_drawer(QOpenGLExtraFunctions&) override
  {
    throw std::runtime_error(
        "Your graphics cards does not support texture lookups in the vertex shader!");
  }
};

TEST(DataViewSetup, FailedSetupIsReportedAndTheViewShowsItsBackground)
{
  testing::internal::CaptureStderr();
  FailingDrawer view;
  Show(view);
  const QImage image = view.grabFramebuffer();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("DrawDataWidget::initializeGL: Your graphics cards does not support"),
            std::string::npos)
      << err;
  EXPECT_EQ(view.drawer(), nullptr);
  EXPECT_EQ(Count(image, image.rect(), view.GetDrawParams().background),
            image.width() * image.height());
}

}  // namespace
