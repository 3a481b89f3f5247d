/*
 * Checks the recording list model against an in-process server, and the text and ordering helpers
 * on hand-made values with no server. The model requests the catalogue from its constructor
 * without waiting, so a test has to wait for the answer before it reads rows. Sorting, filtering
 * and row lookup then work on the rows as shown, and most expectations compare the names of column
 * 0 in that order. Tests that stop the server or make a listing fail start their own catalogue,
 * while the fixture's tests share one.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <ostream>

#include "catalogue_fixture.h"
#include "known_data/known_data_model.h"
#include "known_data/known_data_show.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads have to live in the
// namespace of the Qt types. The macros open that namespace when Qt is built inside one and expand
// to nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& list, std::ostream* os)
{
  *os << "{" << list.join("|").toStdString() << "}";
}
inline void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using known_data_test::Catalogue;
using known_data_test::Filters;
using quorvex_data_lib::DataInfo;
using quorvex_data_lib::PathCoord;

// The server is shared by the suite but each test builds its own model, so a sort or filter left
// by one test does not reach the next. Settings made on the server do carry over and must be put
// back.
class KnownDataModelTest : public known_data_test::StandardCatalogueTest
{
protected:
  // Returns the model only after its listing has ended, in rows or in an error. The wait uses
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  static std::unique_ptr<KnownDataModel> Model()
  {
    auto model = std::make_unique<KnownDataModel>(server().port(), server().host());
    EXPECT_TRUE(known_data_test::Listed(*model));
    return model;
  }
  // Gives the names in the order shown, so one comparison checks the filtering and the sorting
  // together.
  static QStringList Names(const KnownDataModel& model)
  {
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
      names << model.data(model.index(r, 0)).toString();
    return names;
  }
};

TEST_F(KnownDataModelTest, CellTextsAndAlignment)
{
  auto model = Model();
  ASSERT_EQ(model->rowCount(), 5);
  EXPECT_EQ(model->columnCount(), 10);
  EXPECT_TRUE(model->error().isEmpty()) << model->error().toStdString();
  auto row = [&](int r) {
    QStringList cells;
    for (int c = 0; c < 10; ++c)
      cells << model->data(model->index(r, c)).toString();
    return cells;
  };
  const QStringList alpha = row(0);
  EXPECT_EQ(alpha.mid(0, 6), QStringList({"Alpha", QString::fromUtf8("Северное"), "0102",
                                          QString::fromUtf8("Путь 1"), "1", "12.003"}));
  EXPECT_EQ(alpha[7], "2023.04.05 14:07");  // TZ=UTC
  EXPECT_EQ(alpha[8], "2023.04.05 14:07");  // 110 m at 11 m/s
  EXPECT_TRUE(alpha[9].endsWith("/a1.xml")) << alpha[9].toStdString();
  EXPECT_EQ(QString::fromStdString(model->GetData(0)->local_path.string()), alpha[9]);
  const QStringList zulu = row(1);
  // Zulu has path coordinates switched off, no start time and no way, so of columns 1 to 8 just
  // the direction name is filled. Absent values are empty text, not zeros.
  EXPECT_EQ(zulu.mid(1, 8), QStringList({"ZULU", "", "", "", "", "", "", ""}));
  const QStringList beta = row(2);
  EXPECT_EQ(beta[4], "7");
  EXPECT_EQ(beta[5], "0.000");
  EXPECT_EQ(beta[7], "2024.01.01 00:00");
  EXPECT_EQ(beta[8], "") << "start time without end time";
  // The passport holds the name escaped for XML; the cell shows the decoded character.
  EXPECT_EQ(row(4)[0], "a<b");
  EXPECT_EQ(model->data(model->index(0, 5), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
  EXPECT_EQ(model->data(model->index(0, 6), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
  EXPECT_EQ(model->data(model->index(0, 7), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
  EXPECT_FALSE(model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
  // Row 5 is one past the last, so index() gives an invalid index and data() has to answer it with
  // an empty variant.
  EXPECT_FALSE(model->data(model->index(5, 0)).isValid());
}

TEST(KnownDataShow, CoordinateAndTimeTexts)
{
  struct CoordCase
  {
    std::optional<PathCoord> coord;
    const char* text;
  };
  // The fraction is whole metres, cut rather than rounded and padded to three digits: 45678 mm
  // gives 45 and shows as "045", and 999999 mm stays 999 instead of carrying into the next
  // kilometre. The sign comes from the kilometres alone, so {-3, 1500} reads "-3.001".
  const CoordCase coords[] = {
      {PathCoord{12, 3000}, "12.003"},
      {PathCoord{0, 0}, "0.000"},
      {PathCoord{123, 45678}, "123.045"},
      {PathCoord{7, 999999}, "7.999"},
      {std::nullopt, ""},
      {PathCoord{-3, 1500}, "-3.001"},
  };
  for (const CoordCase& c : coords)
    EXPECT_EQ(KnowDataShown::pathCoord2QString(c.coord), QString(c.text)) << c.text;
  struct TimeCase
  {
    std::optional<int64_t> seconds;
    const char* text;
  };
  // The calendar texts hold only when the tests run in the UTC time zone, because the conversion
  // is to local time.
  const TimeCase times[] = {
      {std::nullopt, ""},
      {0, "1970.01.01 00:00"},
      {1680703620, "2023.04.05 14:07"},
      // Beyond what the local-time conversion accepts: the seconds themselves.
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const TimeCase& t : times)
    EXPECT_EQ(KnowDataShown::timet2QString(t.seconds), QString(t.text)) << t.text;
  DataInfo info;
  // The explicit length keeps the bytes after the null in the string; without it the name would
  // already end at "Na" and the cut made by Text would go untested.
  info.name = std::string("Na\0me", 5);
  // These two bytes are not valid UTF-8. Only the start of the path is compared, which leaves open
  // how the bad bytes are shown.
  info.local_path = std::filesystem::path(std::string("/data/\xff\xfe.xml"));
  EXPECT_EQ(KnowDataShown::Text(0, info), "Na");
  EXPECT_TRUE(KnowDataShown::Text(9, info).startsWith("/data/"));
  EXPECT_EQ(KnowDataShown::Text(10, info), "");
  EXPECT_EQ(KnowDataShown::Text(-1, info), "");
}

// The order names are turned round: DescendingOrder puts the smallest value first and
// AscendingOrder the largest. Names compare by character code, so capitals precede small letters
// and "Zulu" comes before "beta".
TEST(KnownDataShow, ComparatorOrdersAreReversedAndStable)
{
  auto named = [](const char* name) {
    DataInfo info;
    info.name = name;
    return info;
  };
  const std::vector<DataInfo> names{named("beta"), named("Alpha"), named("Zulu")};
  auto sorted = [](const std::vector<DataInfo>& infos, int column, Qt::SortOrder order) {
    // The comparator takes pointers, which point into the caller's vector and are used only until
    // the names are copied out.
    std::vector<const DataInfo*> rows;
    for (const auto& i : infos)
      rows.push_back(&i);
    // A stable sort keeps rows the comparator calls equal in their input order, which the tie
    // cases below rely on.
    std::stable_sort(rows.begin(), rows.end(), KnowDataShown::Cmp(column, order));
    std::vector<std::string> out;
    for (const DataInfo* r : rows)
      out.push_back(r->name);
    return out;
  };
  EXPECT_EQ(sorted(names, 0, Qt::DescendingOrder),
            (std::vector<std::string>{"Alpha", "Zulu", "beta"}));
  EXPECT_EQ(sorted(names, 0, Qt::AscendingOrder),
            (std::vector<std::string>{"beta", "Zulu", "Alpha"}));
  // For a column outside the table the comparator finds no row less than another, so the input
  // order survives.
  EXPECT_EQ(sorted(names, 10, Qt::DescendingOrder),
            (std::vector<std::string>{"beta", "Alpha", "Zulu"}));
  EXPECT_EQ(sorted(names, -1, Qt::AscendingOrder),
            (std::vector<std::string>{"beta", "Alpha", "Zulu"}));

  auto at = [](const char* name, std::optional<PathCoord> c, std::optional<int64_t> t) {
    DataInfo info;
    info.name = name;
    info.start_coord = c;
    info.start_time = t;
    return info;
  };
  const std::vector<DataInfo> coords{
      at("b", PathCoord{1, 900}, 50),          at("none1", std::nullopt, std::nullopt),
      at("a", PathCoord{1, 500}, 40),          at("tie1", PathCoord{0, 7}, 10),
      at("none2", std::nullopt, std::nullopt), at("tie2", PathCoord{0, 7}, 10)};
  // Absent first, then km and full millimetres; equal values keep their order.
  EXPECT_EQ(sorted(coords, 5, Qt::DescendingOrder),
            (std::vector<std::string>{"none1", "none2", "tie1", "tie2", "a", "b"}));
  // The values are reversed but the ties are not: tie1 still precedes tie2, and none1 precedes
  // none2. Reversing the finished list would swap them, so the comparator itself has to turn
  // round.
  EXPECT_EQ(sorted(coords, 5, Qt::AscendingOrder),
            (std::vector<std::string>{"b", "a", "tie1", "tie2", "none1", "none2"}));
  // The times 10, 10, 40 and 50 rank the rows as the coordinates do, so the expected list is the
  // same.
  EXPECT_EQ(sorted(coords, 7, Qt::DescendingOrder),
            (std::vector<std::string>{"none1", "none2", "tie1", "tie2", "a", "b"}));
}

TEST_F(KnownDataModelTest, SortsThroughTheModelAndRefiltersKeepTheOrderShown)
{
  auto model = Model();
  int layouts = 0;
  QObject::connect(model.get(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
  model->sort(0, Qt::DescendingOrder);
  EXPECT_EQ(layouts, 1);
  EXPECT_EQ(Names(*model), QStringList({"Alpha", "Moscow-mos", "Zulu", "a<b", "beta"}));
  model->sort(5, Qt::DescendingOrder);
  // No coordinate first; Alpha {12, 3000} before Moscow {12, 3500} although both show 12.003.
  EXPECT_EQ(Names(*model), QStringList({"Zulu", "beta", "a<b", "Alpha", "Moscow-mos"}));
  // A full refilter starts from the server's order and sorts again by the order shown.
  model->updateFilter(0, "a");
  // "o" does not extend "a", so the rows that "a" removed must be looked at again. Moscow-mos has
  // no "a" and can only come back through a full refilter.
  model->updateFilter(0, "o");
  EXPECT_EQ(Names(*model), QStringList({"Moscow-mos"}));
  model->updateFilter(0, "");
  EXPECT_EQ(Names(*model), QStringList({"Zulu", "beta", "a<b", "Alpha", "Moscow-mos"}));
  // Columns outside 0..9 do nothing.
  QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
  model->sort(10, Qt::AscendingOrder);
  model->sort(-1, Qt::AscendingOrder);
  model->updateFilter(10, "x");
  model->updateFilter(-1, "x");
  EXPECT_EQ(reset.count(), 0);
  // A sort reports a layout change and not a reset, so the reset count says nothing about the two
  // sort calls; the unchanged names do.
  EXPECT_EQ(Names(*model), QStringList({"Zulu", "beta", "a<b", "Alpha", "Moscow-mos"}));
}

TEST_F(KnownDataModelTest, FiltersAsATable)
{
  struct Case
  {
    const char* what;
    QStringList filters;
    QStringList names;
  };
  const Case cases[] = {
      {"none", Filters(0, ""), {"Alpha", "Zulu", "beta", "Moscow-mos", "a<b"}},
      {"mos ignoring case", Filters(0, "mos"), {"Moscow-mos"}},
      {"MOS", Filters(0, "MOS"), {"Moscow-mos"}},
      {"start text", Filters(5, "12.003"), {"Alpha", "Moscow-mos"}},
      {"absent finish rejected by any filter",
       Filters(6, "."),
       {"Alpha", "beta", "Moscow-mos", "a<b"}},
      {"local time text", Filters(7, "2023.04.05"), {"Alpha", "Moscow-mos"}},
      {"path", Filters(9, "a3.xml"), {"beta"}},
      {"html character", Filters(0, "a<"), {"a<b"}},
  };
  auto model = Model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each call replaces all ten filters, so one model serves every case and nothing is left over
    // from the case before.
    model->setFilters(c.filters);
    EXPECT_EQ(Names(*model), c.names);
  }
  // Filters on different columns must all match. "a" in the name keeps Alpha, beta and a<b, and of
  // these only Alpha starts at 14:0x; Moscow-mos has a fitting time but no "a".
  QStringList two = Filters(0, "a");
  two[7] = "14:0";
  model->setFilters(two);
  EXPECT_EQ(Names(*model), QStringList({"Alpha"}));
}

TEST_F(KnownDataModelTest, NarrowingAndFullRefilters)
{
  auto model = Model();
  QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
  model->updateFilter(0, "a");
  EXPECT_EQ(Names(*model), QStringList({"Alpha", "beta", "a<b"}));
  model->sort(0, Qt::AscendingOrder);
  const QStringList sorted = Names(*model);
  EXPECT_EQ(sorted, QStringList({"beta", "a<b", "Alpha"}));
  model->updateFilter(0, "al");  // narrowing keeps the rows' order
  EXPECT_EQ(Names(*model), QStringList({"Alpha"}));
  model->updateFilter(0, "AL");  // case differs: full, same rows
  EXPECT_EQ(Names(*model), QStringList({"Alpha"}));
  model->updateFilter(0, "a");  // shorter: full, sorted again
  EXPECT_EQ(Names(*model), sorted);
  const int resets = reset.count();
  // One reset for each of the four filter changes "a", "al", "AL" and "a"; the sort between them
  // adds none.
  EXPECT_EQ(resets, 4);
  model->updateFilter(0, "a");  // the same text: nothing at all
  EXPECT_EQ(reset.count(), resets);

  // setFilters takes exactly ten texts; ten refilter even when equal.
  model->setFilters(Filters(0, "x").mid(0, 9));
  // Nine texts and then eleven: both lists are ignored whole, leaving the old filters and rows in
  // place.
  model->setFilters(Filters(0, "x") << QString());
  EXPECT_EQ(reset.count(), resets);
  EXPECT_EQ(model->filters(), Filters(0, "a"));
  model->setFilters(Filters(0, "a"));
  EXPECT_EQ(reset.count(), resets + 1);
}

TEST_F(KnownDataModelTest, HeadersAndRowsOutOfRange)
{
  auto model = Model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(model->headerData(9, Qt::Horizontal).toString(), "Path");
  EXPECT_FALSE(model->headerData(10, Qt::Horizontal).isValid());
  EXPECT_FALSE(model->headerData(-1, Qt::Horizontal).isValid());
  EXPECT_FALSE(model->headerData(-1, Qt::Vertical).isValid());
  EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
  model->sort(0, Qt::AscendingOrder);
  // Row headers count from 1 by the position shown, so they stay in sequence after a sort.
  EXPECT_EQ(model->headerData(0, Qt::Vertical).toString(), "1");
  EXPECT_EQ(model->headerData(2, Qt::Vertical).toString(), "3");
  EXPECT_EQ(model->GetData(-1), nullptr);
  EXPECT_EQ(model->GetData(model->rowCount()), nullptr);
  ASSERT_NE(model->GetData(0), nullptr);
  // GetData takes the row as shown. After this sort row 0 is beta, while in the server's order it
  // would be Alpha.
  EXPECT_EQ(model->GetData(0)->name, "beta");
}

TEST_F(KnownDataModelTest, UnconvertibleEntryIsSkippedAndNamed)
{
  server().control().SetUnconvertibleKnownEntry(1);
  auto model = Model();
  // The setting counts entries from 0, so 1 is Zulu. It is cleared for the later tests on the
  // shared server, and only after Model() has waited for the listing, so the request has already
  // met it.
  server().control().SetUnconvertibleKnownEntry(-1);
  EXPECT_EQ(Names(*model), QStringList({"Alpha", "beta", "Moscow-mos", "a<b"}));
  // The error is set although four rows are listed, so a non-empty error does not mean an empty
  // model.
  EXPECT_TRUE(model->error().contains("1 recording")) << model->error().toStdString();
  EXPECT_TRUE(model->error().contains("Unknown channel type")) << model->error().toStdString();
}

TEST(KnownDataModelServer, UnreachableServerGivesHeadersAndNoRows)
{
  Catalogue catalogue(known_data_test::StandardEntries());
  // The port is read while the server still runs, and the model is then pointed at it after the
  // stop.
  const int port = catalogue.server().port();
  catalogue.server().Stop();
  KnownDataModel model(port, "127.0.0.1");
  ASSERT_TRUE(known_data_test::Listed(model));
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 10);
  // 14 is the gRPC status code UNAVAILABLE, which the error text carries in front of the message.
  EXPECT_TRUE(model.error().contains("14: ")) << model.error().toStdString();
  catalogue.server().Restart();
}

TEST(KnownDataModelServer, FailedListingIsNotAnEmptyCatalogue)
{
  Catalogue catalogue(known_data_test::StandardEntries());
  // The failure is set for one call, so the first model uses it up and the second, asking the same
  // server, gets all five rows. With no rows in either case, the error text is what tells a failed
  // listing from an empty catalogue.
  catalogue.server().control().FailNext("GetKnownData", 1, grpc::StatusCode::PERMISSION_DENIED,
                                        "catalogue locked");
  KnownDataModel model(catalogue.server().port(), "127.0.0.1");
  ASSERT_TRUE(known_data_test::Listed(model));
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(model.error().contains("catalogue locked")) << model.error().toStdString();
  KnownDataModel again(catalogue.server().port(), "127.0.0.1");
  ASSERT_TRUE(known_data_test::Listed(again));
  EXPECT_EQ(again.rowCount(), 5);
  EXPECT_TRUE(again.error().isEmpty());
}

}  // namespace
