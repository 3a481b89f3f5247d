/*
 * Drives the known-data list window against a catalogue server run by the tests and checks what
 * the user would see: rows, filters, sort order, highlighting and messages. The window requests
 * its list on construction, so tests that hold or fail that call set up the server first and build
 * their own window. The others share a fixture that starts with the rows listed and the window
 * exposed. Typed filters reach the model after a pause, so those tests let the delays run out
 * before counting model resets.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "known_data/known_data_filter_header.h"
#include "known_data/known_data_list_dlg.h"
#include "known_data/known_data_model.h"
#include "known_data/known_data_table_view.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

using known_data_test::Catalogue;

// Holds a shown window with the standard rows and a spy on model resets. The spy is attached last,
// so its count starts at zero after the initial listing.
class KnownDataWindowTest : public known_data_test::StandardCatalogueTest
{
protected:
  void SetUp() override
  {
    // Built before the first ASSERT because googletest calls TearDown even when SetUp fails, and
    // TearDown dereferences the window.
    window = std::make_unique<KnownDataListDlg>(nullptr, server().port(), server().host());
    ASSERT_TRUE(known_data_test::Listed(*window->model()));
    // The width matters to the column test: with one section widened to 300 the table must
    // overflow, or there would be nothing to scroll.
    window->resize(900, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test_support::kPatienceMs));
    resets = std::make_unique<QSignalSpy>(window->model(), &QAbstractItemModel::modelReset);
  }
  void TearDown() override
  {
    // The spy goes first, while the model it watches still exists.
    resets.reset();
    // A clear button still fading when its window goes leaves its animation behind.
    EXPECT_TRUE(test_support::DelaysUnderSettle(*window));
    window.reset();
  }

  KnownDataFilterHeader* header() const { return window->view()->filterHeader(); }
  KnownDataFilterLineEdit* editor(int column) const { return header()->editors().at(column); }
  // Reads column 0 in the model's current row order, so the result reflects both filter and sort.
  QStringList Names() const
  {
    QStringList names;
    for (int r = 0; r < window->model()->rowCount(); ++r)
      names << window->model()->data(window->model()->index(r, 0)).toString();
    return names;
  }

  std::unique_ptr<KnownDataListDlg> window;
  std::unique_ptr<QSignalSpy> resets;
};

TEST_F(KnownDataWindowTest, BuiltAsTheListWindow)
{
  EXPECT_EQ(window->objectName(), "KnownDataListDialog");
  EXPECT_EQ(window->windowTitle(), "Know Data List");
  EXPECT_FALSE(window->windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window->view()->objectName(), "list_data_view");
  EXPECT_EQ(header()->editors().size(), 10);
  EXPECT_EQ(editor(3)->placeholderText(), "Filter");
  EXPECT_TRUE(editor(3)->isClearButtonEnabled());
  EXPECT_TRUE(window->view()->isSortingEnabled());
  EXPECT_EQ(window->model()->rowCount(), 5);
  // isHidden tells whether the label itself was hidden, whatever the state of its window.
  EXPECT_TRUE(window->errorLine()->isHidden());
  EXPECT_TRUE(window->readingLine()->isHidden());
}

TEST_F(KnownDataWindowTest, EditorsReportAfterAPauseOnce)
{
  // The cases run in order on one editor and each starts from the text the last one left: "mos",
  // then "mosz" back to "mos", then "mo", then empty. Reordering them changes the expected counts.
  struct Case
  {
    const char* what;
    std::function<void(KnownDataFilterLineEdit*)> act;
    int resets;
    QStringList names;
  };
  const Case cases[] = {
      {"three keys, one refilter",
       [](KnownDataFilterLineEdit* e) { QTest::keyClicks(e, "mos"); },
       1,
       {"Moscow-mos"}},
      {"typed and deleted: nothing",
       [](KnownDataFilterLineEdit* e) {
         // The text is back at "mos" before the pause ends, so the delayed report finds the filter
         // unchanged and the model is not reset.
         QTest::keyClicks(e, "z");
         QTest::keyClick(e, Qt::Key_Backspace);
       },
       0,
       {"Moscow-mos"}},
      {"Enter reports at once and only once",
       [](KnownDataFilterLineEdit* e) {
         // Leaves "mo", which still matches only Moscow-mos: the names stay the same and only the
         // reset count shows that the filter ran.
         QTest::keyClick(e, Qt::Key_Backspace);
         QTest::keyClick(e, Qt::Key_Return);
       },
       1,
       {"Moscow-mos"}},
      {"clear button: full refilter",
       [](KnownDataFilterLineEdit* e) {
         const auto buttons = e->findChildren<QToolButton*>();
         // A failed ASSERT leaves only this lambda; the loop below still runs its own checks.
         ASSERT_EQ(buttons.size(), 1);
         buttons[0]->click();
         EXPECT_EQ(e->text(), "");
       },
       1,
       {"Alpha", "Zulu", "beta", "Moscow-mos", "a<b"}},
  };
  KnownDataFilterLineEdit* name = editor(0);
  name->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resets->clear();
    c.act(name);
    // Only the Enter case is counted before the delays run out. The second count after the pause
    // must still be 1, which shows that the pending delayed report was dropped or changed nothing.
    if (std::string(c.what).rfind("Enter", 0) == 0) {
      EXPECT_EQ(resets->count(), 1) << "before the pause";
    }
    EXPECT_TRUE(test_support::DelaysUnderSettle(*window));
    EXPECT_EQ(resets->count(), c.resets);
    EXPECT_EQ(Names(), c.names);
  }
  EXPECT_EQ(window->filters()[0], "");
}

TEST_F(KnownDataWindowTest, RestoredFiltersFilterOnce)
{
  // Column 0 alone would keep Alpha, beta and a<b; the second filter in column 7 cuts that to
  // Alpha, so both values must have been applied.
  QStringList saved = known_data_test::Filters(0, "a");
  saved[7] = "2023";
  window->setFilters(saved);
  // Counted without any wait: two filters set together cost one reset, done within the call.
  EXPECT_EQ(resets->count(), 1);
  EXPECT_EQ(Names(), QStringList({"Alpha"}));
  EXPECT_EQ(header()->filterValue(7), "2023");
  EXPECT_TRUE(test_support::DelaysUnderSettle(*window));
  EXPECT_EQ(resets->count(), 1) << "the editors' own reports change nothing";
  // Another length: nothing.
  window->setFilters(QStringList({"x", "y"}));
  EXPECT_EQ(header()->filterValue(0), "a");
  EXPECT_EQ(window->filters(), saved);
}

TEST(KnownDataHighlight, MatchesInTheirOwnLettersHtmlEscaped)
{
  const QString span = "<span style='background-color: yellow'>";
  // Matching ignores case, but the spans keep the cell's own letters, "Mos" and "mos", not the
  // filter's.
  EXPECT_EQ(KnownDataTableView::HighlightDelegate::highlighted("Moscow-mos", "mos"),
            span + "Mos</span>cow-" + span + "mos</span>");
  // The match is made on the raw text and the pieces are escaped afterwards. Escaping first would
  // turn the cell into "a&lt;b", where "A<B" is no longer found.
  EXPECT_EQ(KnownDataTableView::HighlightDelegate::highlighted("x a<b y", "A<B"),
            "x " + span + "a&lt;b</span> y");
  // Matches do not overlap: after a hit at 0 the search goes on at 2, giving two spans rather than
  // three.
  EXPECT_EQ(KnownDataTableView::HighlightDelegate::highlighted("aaaa", "aa"),
            span + "aa</span>" + span + "aa</span>");
  // An empty filter adds no span, yet the text is still escaped because it is drawn as HTML.
  EXPECT_EQ(KnownDataTableView::HighlightDelegate::highlighted("<b>", ""), "&lt;b&gt;");
}

TEST_F(KnownDataWindowTest, HighlightedCellsPaintYellow)
{
  window->setFilters(known_data_test::Filters(0, "mos"));
  QApplication::processEvents();
  // visualRect is in viewport coordinates, so the picture below is taken of the viewport and not
  // of the whole view.
  const QRect cell = window->view()->visualRect(window->model()->index(0, 0));
  const QImage shot = window->view()->viewport()->grab().toImage();
  int yellow = 0;
  for (int x = cell.left(); x <= cell.right(); ++x)
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      const QColor c = shot.pixelColor(x, y);
      // The bounds leave room around pure yellow (255, 255, 0) for blended pixels at the edges of
      // letters.
      if (c.red() > 230 && c.green() > 230 && c.blue() < 40)
        ++yellow;
    }
  EXPECT_GT(yellow, 20);
}

TEST_F(KnownDataWindowTest, EditorsFollowTheirColumns)
{
  // Each editor starts where the table draws the cells of its column, in screen coordinates, and
  // is as wide as the header's own section (a cell leaves a pixel to the grid line).
  auto check = [&] {
    // Lets pending layout and scroll events run before positions are read.
    QApplication::processEvents();
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      const QRect cell = window->view()->visualRect(window->model()->index(0, i));
      const QPoint cell_left = window->view()->viewport()->mapToGlobal(cell.topLeft());
      const int section_left = header()->sectionViewportPosition(i);
      EXPECT_EQ(header()->viewport()->mapToGlobal(QPoint(section_left, 0)).x(), cell_left.x());
      EXPECT_EQ(editor(i)->mapToGlobal(QPoint(0, 0)).x(), cell_left.x());
      EXPECT_EQ(editor(i)->width(), header()->sectionSize(i));
      // Under the section titles (the header's viewport), inside the header.
      EXPECT_GT(editor(i)->y(), header()->viewport()->geometry().bottom());
      EXPECT_LE(editor(i)->geometry().bottom(), header()->height());
    }
  };
  check();
  header()->resizeSection(0, 300);
  check();
  window->view()->horizontalScrollBar()->setValue(120);
  QApplication::processEvents();
  // Proves that the table really scrolled; otherwise the next check would repeat the previous one.
  EXPECT_GT(header()->offset(), 0);
  check();
  header()->setSortIndicator(3, Qt::AscendingOrder);
  emit header()->sectionClicked(3);
  check();
  // The direction belongs to the whole application and must be put back for later tests. The check
  // uses EXPECT only, so the restoring call is reached even after a mismatch.
  QApplication::setLayoutDirection(Qt::RightToLeft);
  check();
  QApplication::setLayoutDirection(Qt::LeftToRight);
  check();
}

TEST_F(KnownDataWindowTest, NoSortArrowUntilTheUserSorts)
{
  // The rows come in the server's order; an arrow would claim an order they do not have.
  EXPECT_EQ(header()->sortIndicatorSection(), -1);
  EXPECT_EQ(Names(), QStringList({"Alpha", "Zulu", "beta", "Moscow-mos", "a<b"}));
  QTest::mouseClick(header()->viewport(), Qt::LeftButton, {},
                    QPoint(header()->sectionViewportPosition(0) + 5, 5));
  EXPECT_EQ(header()->sortIndicatorSection(), 0);
  // Only a change of order is asserted here; the exact sorted order is covered by the double-click
  // test.
  EXPECT_NE(Names(), QStringList({"Alpha", "Zulu", "beta", "Moscow-mos", "a<b"}));
}

TEST(KnownDataWindowRows, RowNumbersNeverNarrow)
{
  // Thirteen rows need two digits; a filter that leaves one row would need one.
  std::vector<known_data_test::Entry> entries;
  // Names run from "run 00" to "run 11", none containing "lone", so both filters below leave just
  // the last entry.
  for (int i = 0; i < 12; ++i)
    entries.push_back({fmt::format("r{:02d}.xml", i), fmt::format("run {:02d}", i), "", ""});
  entries.push_back({"z.xml", "lonely", "", ""});
  Catalogue catalogue(entries);
  KnownDataListDlg window(nullptr, catalogue.server().port(), catalogue.server().host());
  ASSERT_TRUE(known_data_test::Listed(*window.model()));
  window.resize(900, 500);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs));
  QHeaderView* rows = window.view()->verticalHeader();
  ASSERT_EQ(window.model()->rowCount(), 13);
  const int wide = rows->width();
  // Goes to one row, back to thirteen and to one again. It must end on one row, since the size
  // hint after the loop is compared in that state.
  for (const char* filter : {"lonely", "", "lone"}) {
    SCOPED_TRACE(filter);
    window.updateFilter(0, filter);
    QApplication::processEvents();
    EXPECT_GE(rows->width(), wide);
  }
  // One row alone would take less: without the rule the column would shrink.
  EXPECT_LT(rows->sizeHint().width(), wide);
}

TEST_F(KnownDataWindowTest, DoubleClickOpensTheRowShownAfterSortAndFilter)
{
  std::vector<const quorvex_data_lib::DataInfo*> selected;
  QObject::connect(window.get(), &KnownDataListDlg::OnDataSelected,
                   [&](const quorvex_data_lib::DataInfo* info) { selected.push_back(info); });
  // Ascending order here puts lower case before upper case and runs from the end of the alphabet
  // to its start.
  window->view()->sortByColumn(0, Qt::AscendingOrder);  // beta, a<b, Zulu, Moscow-mos, Alpha
  window->updateFilter(0, "a");                         // beta, a<b, Alpha
  ASSERT_EQ(Names(), QStringList({"beta", "a<b", "Alpha"}));
  // Row 1 is a<b only with the sort applied: it would be Zulu in the server's order and beta with
  // the filter alone, so a wrong row mapping shows up.
  const QModelIndex index = window->model()->index(1, 3);
  const QPoint at = window->view()->visualRect(index).center();
  // The view accepts a double click only on the index it last saw pressed, which this click sets.
  // It must not select anything itself, as the count of one below confirms.
  QTest::mouseClick(window->view()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(window->view()->viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(selected.size(), 1u);
  const auto* info = selected[0];
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "a<b");
  EXPECT_TRUE(window->isVisible());
  // An invalid index must emit nothing, so the count stays at one.
  window->onTableDoubleClicked(QModelIndex());
  EXPECT_EQ(selected.size(), 1u);
}

TEST(KnownDataWindowServer, ServerTextInTheErrorLineShowsAsTyped)
{
  // An image the line would show if it took the server's text for HTML.
  const QString image = QDir::temp().filePath("known_data_green.png");
  QImage green(48, 48, QImage::Format_RGB32);
  green.fill(Qt::green);
  ASSERT_TRUE(green.save(image));
  const std::string text =
      "<img src=\"" + QUrl::fromLocalFile(image).toString().toStdString() + "\"><b>bold</b>";
  Catalogue catalogue(known_data_test::StandardEntries());
  // Set before the window exists, because its constructor sends the request that has to fail.
  catalogue.server().control().FailNext("GetKnownData", 1, grpc::StatusCode::UNAVAILABLE, text);
  KnownDataListDlg window(nullptr, catalogue.server().port(), catalogue.server().host());
  ASSERT_TRUE(known_data_test::Listed(*window.model()));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs));
  QLabel* line = window.errorLine();
  EXPECT_EQ(line->textFormat(), Qt::PlainText);
  EXPECT_TRUE(line->text().contains(QString::fromStdString(text))) << line->text().toStdString();
  // Rendering the label tests what is really drawn: an image taken from the text would leave pure
  // green pixels.
  const QImage shot = line->grab().toImage();
  int green_pixels = 0;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 0; y < shot.height(); ++y)
      green_pixels += shot.pixelColor(x, y) == QColor(Qt::green);
  EXPECT_EQ(green_pixels, 0);
  // The tool tip is HTML that shows the same text, escaped.
  EXPECT_FALSE(line->toolTip().contains("<img")) << line->toolTip().toStdString();
  EXPECT_TRUE(line->toolTip().contains("&lt;img")) << line->toolTip().toStdString();
  QFile::remove(image);
}

TEST(KnownDataWindowServer, FailedListingShowsOneLine)
{
  Catalogue catalogue(known_data_test::StandardEntries());
  catalogue.server().control().FailNext("GetKnownData", 1, grpc::StatusCode::UNAVAILABLE,
                                        "catalogue offline");
  KnownDataListDlg window(nullptr, catalogue.server().port(), catalogue.server().host());
  // Listed is also true after a failed listing: it means the request has ended, not that rows
  // came.
  ASSERT_TRUE(known_data_test::Listed(*window.model()));
  // This window is never shown, so isVisible would be false for both labels; isHidden still tells
  // them apart.
  EXPECT_FALSE(window.errorLine()->isHidden());
  EXPECT_TRUE(window.readingLine()->isHidden());
  EXPECT_TRUE(window.errorLine()->text().contains("catalogue offline"));
  EXPECT_EQ(window.model()->rowCount(), 0);
  // The filter editors follow the columns, which exist without any rows.
  EXPECT_EQ(window.view()->filterHeader()->editors().size(), 10);
}

// The list is asked for without waiting: with the server holding the call the window is built
// and shown at once, says that it is reading, and keeps the filters and the sort the user gives
// meanwhile; the rows fill in when the server answers. A window closed meanwhile takes its
// request with it.
TEST(KnownDataWindowServer, OpensAtOnceAndFillsInWhenTheListComes)
{
  Catalogue catalogue(known_data_test::StandardEntries());
  data_server::TestControl& control = catalogue.server().control();
  control.HoldCalls(true, "GetKnownData");
  {
    KnownDataListDlg closed(nullptr, catalogue.server().port(), catalogue.server().host());
    // Waits until the server holds the call, so the window is destroyed with its request in
    // flight.
    ASSERT_TRUE(test_support::WaitUntil([&] { return control.HeldCalls() == 1; }));
    EXPECT_TRUE(closed.model()->reading());
  }
  auto window = std::make_unique<KnownDataListDlg>(nullptr, catalogue.server().port(),
                                                   catalogue.server().host());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test_support::kPatienceMs));
  // Calls counts the closed window's request too, so 2 means that this window's request has
  // arrived.
  ASSERT_TRUE(test_support::WaitUntil([&] { return control.Calls("GetKnownData") == 2; }));
  EXPECT_TRUE(window->model()->reading());
  EXPECT_TRUE(window->readingLine()->isVisible());
  EXPECT_EQ(window->readingLine()->text(),
            "Reading the list of recordings from the data server...");
  EXPECT_TRUE(window->errorLine()->isHidden());
  EXPECT_EQ(window->model()->rowCount(), 0);
  EXPECT_EQ(window->view()->filterHeader()->editors().size(), 10);
  // Given while the model is empty; both must be remembered and applied to the rows that arrive
  // later.
  window->setFilters(known_data_test::Filters(0, "a"));
  window->view()->sortByColumn(0, Qt::AscendingOrder);

  // Attached before the call is released, so the signal cannot be missed.
  QSignalSpy listed(window->model(), &KnownDataModel::listed);
  control.HoldCalls(false);
  ASSERT_TRUE(known_data_test::Listed(*window->model()));
  EXPECT_EQ(listed.count(), 1);
  EXPECT_TRUE(window->readingLine()->isHidden());
  EXPECT_TRUE(window->errorLine()->isHidden());
  QStringList names;
  for (int r = 0; r < window->model()->rowCount(); ++r)
    names << window->model()->data(window->model()->index(r, 0)).toString();
  EXPECT_EQ(names, QStringList({"beta", "a<b", "Alpha"}));
  // A clear button still fading when its window goes leaves its animation behind.
  EXPECT_TRUE(test_support::DelaysUnderSettle(*window));
}

}  // namespace
