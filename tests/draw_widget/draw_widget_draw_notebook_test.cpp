// Notebook marks: positions, colours, hit tests, tool-tip text, and marks that follow store
// changes.
#include <gtest/gtest.h>

#include <set>

#include <QImage>
#include <QPainter>

#include "data/data.h"
#include "data/notebook.h"
#include "draw_widget/draw_notebook.h"

namespace {

using draw_widget::DrawNotebook;
using quorvex_data_lib::NotebookRecord;

// Fields not set here keep the defaults of NotebookRecord, so a test sets any other field it
// checks.
NotebookRecord record(int id, int mark, bool included = false)
{
  NotebookRecord rec;
  rec.id = id;
  rec.mark_coord = mark;
  rec.included = included;
  return rec;
}

// Builds a Data that needs no server: the range runs from 0 to 10000 and the records are moved
// into its notebook.
std::unique_ptr<Data> offline(std::vector<NotebookRecord> records)
{
  Data::Offline off;
  off.range = {0, 10000, 1000};
  off.notebook = std::move(records);
  return std::make_unique<Data>(std::move(off));
}

TEST(DrawNotebookMarkColumn, PlacesMarksInsideTheRangeOnly)
{
  struct Case
  {
    int width;
    double mark, left, right;
    std::optional<int> column;
  };
  // The column is the mark's share of the range times the width: in the last case (-250 + 1000) /
  // 1000 * 800 = 600. Both edges count as inside, so a column can equal the width, one past the
  // last pixel.
  const Case cases[] = {
      {1000, 1000.0, 1000.0, 2000.0, 0},     // left edge
      {1000, 2000.0, 1000.0, 2000.0, 1000},  // right edge: column = width
      {1000, 1500.0, 1000.0, 2000.0, 500},
      {1000, 1000.0, 1000.25, 2000.0, std::nullopt},  // a fraction outside
      {1000, 2000.0, 1000.0, 1999.75, std::nullopt},
      {0, 0.0, 0.0, 0.0, std::nullopt},     // never resized: no division by zero
      {1000, 5.0, 5.0, 5.0, std::nullopt},  // empty range
      {800, -250.0, -1000.0, 0.0, 600},     // negative coordinates
  };
  for (const auto& c : cases)
    EXPECT_EQ(DrawNotebook::MarkColumn(c.width, c.mark, c.left, c.right), c.column)
        << c.width << " " << c.mark << " " << c.left << " " << c.right;
}

TEST(DrawNotebookDescribe, EscapesRecordTextsAndFormatsFields)
{
  NotebookRecord rec = record(3, 100, true);
  rec.ntb_type = "<b>bold</b>";
  rec.description = "a & b";
  rec.km = 12;
  // 45678 mm is 45.678 m; the expected 12.045 keeps whole metres, cut rather than rounded, and
  // padded to three digits after the kilometre.
  rec.mm = 45678;
  rec.thread = -1;
  rec.speed_limit = -1;
  rec.channel = {"1:N0", "1:N1"};
  const QString text = DrawNotebook::Describe(rec);
  EXPECT_TRUE(text.startsWith("<table border='0' cellspacing='2' cellpadding='0'>"));
  EXPECT_TRUE(text.endsWith("</table>"));
  EXPECT_TRUE(text.contains("<tr><th colspan='2'>Report</th></tr>"));
  EXPECT_TRUE(text.contains("<tr><td><b>Type</b></td><td>&lt;b&gt;bold&lt;/b&gt;</td></tr>"));
  // The labels are bold markup themselves, so the check looks for the record's own text and not
  // for any bold tag.
  EXPECT_FALSE(text.contains("<b>bold</b>"));
  EXPECT_TRUE(text.contains("<td>a &amp; b</td>"));
  EXPECT_TRUE(text.contains("<tr><td><b>Coordinate</b></td><td>12.045</td></tr>"));
  EXPECT_TRUE(text.contains("<tr><td><b>Thread</b></td><td>Left</td></tr>"));
  EXPECT_TRUE(text.contains("<tr><td><b>Speed Limit</b></td><td>Close</td></tr>"));
  EXPECT_TRUE(text.contains("<tr><td><b>Channels</b></td><td>1:N0,1:N1</td></tr>"));
}

TEST(DrawNotebookDescribe, DraftThreadAndSpeedVariants)
{
  struct Case
  {
    int thread, speed;
    QString thread_text, speed_text;
  };
  // Zero gives an empty cell in both rows. For the thread only the sign counts: -3 reads Left just
  // as -1 does.
  const Case cases[] = {{0, 0, "", ""}, {1, 40, "Right", "40"}, {-3, -1, "Left", "Close"}};
  for (const auto& c : cases) {
    NotebookRecord rec = record(1, 0, false);
    rec.thread = c.thread;
    rec.speed_limit = c.speed;
    const QString text = DrawNotebook::Describe(rec);
    EXPECT_TRUE(text.contains("<th colspan='2'>Draft</th>"));
    EXPECT_TRUE(text.contains("<td><b>Thread</b></td><td>" + c.thread_text + "</td>")) << c.thread;
    EXPECT_TRUE(text.contains("<td><b>Speed Limit</b></td><td>" + c.speed_text + "</td>"))
        << c.speed;
  }
}

// The marks point into the store, so data is declared first and therefore destroyed last.
class DrawNotebookMarks : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Over 1000 to 2000 only records 1 and 2 are inside, close enough for their icons to overlap;
    // 999 falls just short of the left edge and 3000 lies beyond the right.
    data = offline({record(1, 1500, true), record(2, 1502), record(5, 3000), record(7, 999)});
    marks.SetData(data.get());
  }
  std::unique_ptr<Data> data;
  DrawNotebook marks;
};

TEST_F(DrawNotebookMarks, MarksAtTheirColumnsOnTheCentralLine)
{
  // One column per mm here. The band's middle is row 200, so a 16 pixel icon centred on column 500
  // starts at 492, 192.
  marks.UpdateCoords(QSize(1000, 400), {1000.0, 2000.0}, areas::Calc::Bar(190, 210));
  ASSERT_EQ(marks.marks().size(), 2u);
  EXPECT_EQ(marks.marks()[0].x, 500);
  EXPECT_EQ(marks.marks()[0].id, 1);
  EXPECT_EQ(marks.marks()[0].rect, QRect(492, 192, 16, 16));
  EXPECT_EQ(marks.marks()[1].x, 502);

  // Overlapping icons: the smaller id wins.
  const auto* hit = marks.pt2crecord(QPoint(500, 200));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->id, 1);
  // Edges included; one pixel past the icon is nothing.
  EXPECT_NE(marks.pt2crecord(QPoint(492, 192)), nullptr);
  // Record 2's icon covers columns 494 to 509, so 510 is the first column clear of both icons.
  EXPECT_EQ(marks.pt2crecord(QPoint(510, 200)), nullptr);

  // With no central band the icons sit at the top edge, in rows 0 to 15.
  marks.UpdateCoords(QSize(1000, 400), {1000.0, 2000.0}, std::nullopt);
  EXPECT_EQ(marks.marks()[0].rect.top(), 0);
}

TEST_F(DrawNotebookMarks, NoRecordingOrNoWidthGivesNoMarks)
{
  marks.UpdateCoords(QSize(0, 0), {0.0, 0.0}, std::nullopt);
  EXPECT_TRUE(marks.marks().empty());
  marks.UpdateCoords(QSize(1000, 400), {1000.0, 2000.0}, std::nullopt);
  EXPECT_FALSE(marks.marks().empty());
  marks.SetData(nullptr);
  EXPECT_TRUE(marks.marks().empty());
  // New coordinates must not bring marks back once the data is gone.
  marks.UpdateCoords(QSize(1000, 400), {1000.0, 2000.0}, std::nullopt);
  EXPECT_TRUE(marks.marks().empty());
  EXPECT_EQ(marks.pt2crecord(QPoint(500, 8)), nullptr);
}

TEST_F(DrawNotebookMarks, RemovedRecordIsNeitherHitNorDrawn)
{
  marks.UpdateCoords(QSize(1000, 400), {1000.0, 2000.0}, std::nullopt);
  // UpdateCoords is not called again after the erase, so the hit test and the drawing must notice
  // the change themselves. Column 500 also lies in record 2's icon, which now takes the hit.
  data->GetNotebook()->records().erase(1);
  const auto* hit = marks.pt2crecord(QPoint(500, 8));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->id, 2);

  QImage image(1000, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner scope ends the painter before the image's pixels are read.
    QPainter painter(&image);
    marks.Draw(image.size(), painter);
  }
  // The red line of record 1 is gone; record 2's grey dotted line is there.
  bool red = false;
  bool grey = false;
  // Starting at row 20 skips the icons, so only the vertical lines are examined. The grey line is
  // dotted, so one matching row is enough.
  for (int y = 20; y < 400; ++y) {
    red = red || image.pixel(500, y) == qRgb(255, 0, 0);
    grey = grey || image.pixel(502, y) == qRgb(180, 180, 180);
  }
  EXPECT_FALSE(red);
  EXPECT_TRUE(grey);
}

TEST_F(DrawNotebookMarks, IncludedRecordsAreRedOthersGrey)
{
  // Now 2 mm share a column: 1500 lands on 250 and 1502 on 251. Record 5 at 3000 is exactly on the
  // right edge and still counts, which makes three.
  marks.UpdateCoords(QSize(1000, 400), {1000.0, 3000.0}, std::nullopt);
  ASSERT_EQ(marks.marks().size(), 3u);
  QImage image(1000, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    marks.Draw(image.size(), painter);
  }
  const auto colours_at = [&](int x) {
    std::set<QRgb> seen;
    for (int y = 20; y < 400; ++y)
      seen.insert(image.pixel(x, y));
    return seen;
  };
  EXPECT_TRUE(colours_at(250).count(qRgb(255, 0, 0)));      // record 1, included
  EXPECT_TRUE(colours_at(251).count(qRgb(180, 180, 180)));  // record 2, draft
  // Red must not spill over from record 1's line in the neighbouring column.
  EXPECT_FALSE(colours_at(251).count(qRgb(255, 0, 0)));
}

}  // namespace
