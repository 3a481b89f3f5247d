// The record table: cell texts, bold report rows, tool tips and the stable sort of every column.
#include <gtest/gtest.h>

#include <vector>

#include <QFont>

#include "data/notebook.h"
#include "notebook/notebook_model.h"

namespace {

using notebook::NotebookModel;
using quorvex_data_lib::NotebookRecord;

// Sets the id and nothing else, so the tests lean on the defaults of NotebookRecord. The "draft"
// case, for one, holds because a fresh record is not included.
NotebookRecord rec(int id)
{
  NotebookRecord r;
  r.id = id;
  return r;
}

// An invalid QVariant turns into an empty string here, so an expected "" does not tell a missing
// value from an empty text. Tests that care about the difference call data() and check isValid().
QString cell(const NotebookModel& model, int row, int column, int role = Qt::DisplayRole)
{
  return model.data(model.index(row, column), role).toString();
}

// Reads the order as the view would see it: position n of the result is the id shown in row n.
// GetData is dereferenced unchecked, which holds because the loop stays below rowCount().
std::vector<int> ids(const NotebookModel& model)
{
  std::vector<int> out;
  for (int row = 0; row < model.rowCount(); ++row)
    out.push_back(model.GetData(row)->id);
  return out;
}

TEST(NotebookModel, CellTexts)
{
  // A case starts from rec(1), lets fill change the fields it is about, and names one column to
  // read; what labels a failure.
  struct Case
  {
    const char* what;
    std::function<void(NotebookRecord&)> fill;
    int column;
    QString text;
  };
  // The coordinate joins km with whole metres taken from mm, cut and not rounded: 345678 gives
  // 345, and 999 gives 0. Metres are padded to three digits, hence "7.000", but three is a least
  // width: 1234567 mm gives 1234 metres and "1.1234", with no carry into km.
  const Case cases[] = {
      {"km.m", [](auto& r) { r.km = 12, r.mm = 345678; }, NotebookModel::kCoordinate, "12.345"},
      {"m < 1", [](auto& r) { r.km = 7, r.mm = 999; }, NotebookModel::kCoordinate, "7.000"},
      {"m > 999", [](auto& r) { r.km = 1, r.mm = 1234567; }, NotebookModel::kCoordinate, "1.1234"},
      {"left", [](auto& r) { r.thread = -1; }, NotebookModel::kThread, "Left"},
      {"right", [](auto& r) { r.thread = 1; }, NotebookModel::kThread, "Right"},
      {"no thread", [](auto& r) { r.thread = 0; }, NotebookModel::kThread, ""},
      {"report", [](auto& r) { r.included = true; }, NotebookModel::kReport, "Yes"},
      {"draft", [](auto&) {}, NotebookModel::kReport, ""},
      {"type", [](auto& r) { r.ntb_type = "Тип"; }, NotebookModel::kType, "Тип"},
      {"code", [](auto& r) { r.defect_code = "ДС.10.1"; }, NotebookModel::kDefectCode, "ДС.10.1"},
      {"desc", [](auto& r) { r.description = "<b>x</b>"; }, NotebookModel::kDescription,
       "<b>x</b>"},
      {"action", [](auto& r) { r.action = "3 часа"; }, NotebookModel::kAction, "3 часа"},
      {"CDR lower case",
       [](auto& r) {
         // The lower-case first letter is enough to make this CDR where the next case gives SDR,
         // so the comparison with the action must respect case.
         r.included = true;
         r.action = "замена";
       },
       NotebookModel::kCategory, "CDR"},
      {"SDR with blank",
       [](auto& r) {
         // The blank at the end does not stop the match. Being included is needed as well: the
         // "not included" case has the same word and shows no category.
         r.included = true;
         r.action = "Замена ";
       },
       NotebookModel::kCategory, "SDR"},
      {"not included", [](auto& r) { r.action = "Замена"; }, NotebookModel::kCategory, ""},
      {"exam", [](auto& r) { r.exam = "осмотр"; }, NotebookModel::kExam, "осмотр"},
      {"closed", [](auto& r) { r.speed_limit = -1; }, NotebookModel::kSpeedLimit, "Close"},
      {"no limit", [](auto& r) { r.speed_limit = 0; }, NotebookModel::kSpeedLimit, ""},
      {"limit", [](auto& r) { r.speed_limit = 40; }, NotebookModel::kSpeedLimit, "40"},
      {"placement", [](auto& r) { r.placement = "a\nb"; }, NotebookModel::kPlacement, "a\nb"},
      {"channels",
       [](auto& r) {
         // The names come back as "A&C,B" although B is given first, because channel is an ordered
         // set. They are joined by a bare comma and the '&' is not doubled in a table cell.
         r.channel = {"B", "A&C"};
       },
       NotebookModel::kChannels, "A&C,B"},
  };
  for (const Case& c : cases) {
    NotebookRecord r = rec(1);
    c.fill(r);
    // The model is handed the address of this store, so the store is declared first and is
    // destroyed after the model.
    data::Notebook store({r});
    NotebookModel model;
    model.SetNotebook(&store);
    EXPECT_EQ(cell(model, 0, c.column), c.text) << c.what;
    // The whole flag value is compared, so adding a vertical flag such as AlignVCenter would fail
    // here for whichever column it touched.
    EXPECT_EQ(model.data(model.index(0, c.column), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight));
  }
}

TEST(NotebookModel, HeadersBoldRowsAndEscapedToolTips)
{
  NotebookRecord report = rec(1);
  report.included = true;
  report.description = "<b>not bold</b> & more";
  // Row 0 is the included record and row 1 a plain one, so the font checks below see both kinds in
  // a single model.
  data::Notebook store({report, rec(2)});
  NotebookModel model;
  model.SetNotebook(&store);

  EXPECT_EQ(model.columnCount(), 12);
  const QStringList headers = {"Coordinate",  "Thread",      "Report",    "Type",
                               "Defect Code", "Description", "Action",    "Category",
                               "Exam",        "Speed Limit", "Placement", "Channels"};
  for (int c = 0; c < 12; ++c)
    EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
  // Twelve sections run from 0 to 11, so 12 and -1 are the nearest wrong numbers on either side.
  // Both must give an invalid value, not read beyond the header names.
  EXPECT_FALSE(model.headerData(12, Qt::Horizontal).isValid());
  EXPECT_FALSE(model.headerData(-1, Qt::Horizontal).isValid());
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
  EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "2");

  // 75 is QFont::Bold on the Qt 5 weight scale. Qt 6 reports bold as 700, so this number is tied
  // to the major version of Qt.
  EXPECT_EQ(model.data(model.index(0, 3), Qt::FontRole).value<QFont>().weight(), 75);
  EXPECT_FALSE(model.data(model.index(1, 3), Qt::FontRole).isValid());
  EXPECT_FALSE(model.data(model.index(2, 0)).isValid());
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());

  // Qt shows a tool tip that looks like HTML as rich text, so the description has to be escaped
  // there. The cell itself keeps the raw text, as the "desc" case of CellTexts expects.
  const QString tip = cell(model, 0, NotebookModel::kDescription, Qt::ToolTipRole);
  EXPECT_TRUE(tip.contains("&lt;b&gt;not bold&lt;/b&gt; &amp; more")) << tip.toStdString();
  EXPECT_FALSE(tip.contains("<b>"));
}

// Each column with records in id order 1..4 and the id order expected ascending; descending must
// reverse the comparison but keep ties in their previous order.
TEST(NotebookModel, EveryColumnSortsStablyBothWays)
{
  auto make = [](int id, auto fill) {
    NotebookRecord r = rec(id);
    fill(r);
    return r;
  };
  struct Case
  {
    int column;
    std::vector<NotebookRecord> records;
    std::vector<int> ascending;
    // Not simply the ascending list read backwards, because ties keep their order. For the
    // coordinate, ids 2 and 3 are equal: ascending is 4, 2, 3, 1 and descending is 1, 2, 3, 4,
    // whereas a plain reversal would give 1, 3, 2, 4.
    std::vector<int> descending;
  };
  const Case cases[] = {
      {NotebookModel::kCoordinate,
       {make(1, [](auto& r) { r.km = 2, r.mm = 0; }), make(2, [](auto& r) { r.km = 1, r.mm = 5; }),
        make(3, [](auto& r) { r.km = 1, r.mm = 5; }), make(4, [](auto& r) { r.km = 1, r.mm = 4; })},
       {4, 2, 3, 1},
       {1, 2, 3, 4}},
      {NotebookModel::kThread,
       {make(1, [](auto& r) { r.thread = 1; }), make(2, [](auto& r) { r.thread = -1; }),
        make(3, [](auto& r) { r.thread = 1; }), make(4, [](auto& r) { r.thread = 0; })},
       {2, 4, 1, 3},
       {1, 3, 4, 2}},
      {NotebookModel::kReport,
       {make(1, [](auto&) {}), make(2, [](auto& r) { r.included = true; }), make(3, [](auto&) {}),
        make(4, [](auto& r) { r.included = true; })},
       {1, 3, 2, 4},
       {2, 4, 1, 3}},
      {NotebookModel::kDescription,
       {make(1, [](auto& r) { r.description = "b"; }),
        make(2, [](auto& r) { r.description = "ab"; }),
        make(3, [](auto& r) { r.description = "a"; }),
        make(4, [](auto& r) { r.description = "Я"; })},
       {3, 2, 1, 4},
       {4, 1, 2, 3}},
      // Not included first, then included by action bytes (not by the CDR/SDR shown).
      {NotebookModel::kCategory,
       {make(1,
             [](auto& r) {
               r.included = true;
               r.action = "b";
             }),
        make(2, [](auto& r) { r.action = "z"; }),
        make(3,
             [](auto& r) {
               r.included = true;
               // In UTF-8 this word begins with byte 0xD0, above the ASCII letters, so it follows
               // "a" and "b". The not included record 2 comes first even though its action is "z".
               r.action = "Замена";
             }),
        make(4,
             [](auto& r) {
               r.included = true;
               r.action = "a";
             })},
       {2, 4, 1, 3},
       {3, 1, 4, 2}},
      {NotebookModel::kSpeedLimit,
       {make(1, [](auto& r) { r.speed_limit = 40; }), make(2, [](auto& r) { r.speed_limit = -1; }),
        make(3, [](auto& r) { r.speed_limit = 0; }), make(4, [](auto& r) { r.speed_limit = 40; })},
       {2, 3, 1, 4},
       {1, 4, 3, 2}},
      {NotebookModel::kChannels,
       {make(1,
             [](auto& r) {
               // Channel sets compare name by name, and a set that is the beginning of another
               // comes first: none, then A, then A B, then A C, which is the order 3, 2, 4, 1.
               r.channel = {"A", "C"};
             }),
        make(2, [](auto& r) { r.channel = {"A"}; }), make(3, [](auto&) {}),
        make(4,
             [](auto& r) {
               r.channel = {"A", "B"};
             })},
       {3, 2, 4, 1},
       {1, 4, 2, 3}},
  };
  for (const Case& c : cases) {
    data::Notebook store(c.records);
    NotebookModel model;
    model.SetNotebook(&store);
    model.sort(c.column, Qt::AscendingOrder);
    EXPECT_EQ(ids(model), c.ascending) << "column " << c.column;
    // The expected descending lists hold from id order and from the ascending result alike, since
    // the ascending sort has left ties in id order.
    model.SetNotebook(&store);
    model.sort(c.column, Qt::DescendingOrder);
    EXPECT_EQ(ids(model), c.descending) << "column " << c.column;
    // The row numbers stay 1, 2, 3 after a sort.
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "1");
  }
  // The text columns order bytes the same way.
  for (int column : {NotebookModel::kType, NotebookModel::kDefectCode, NotebookModel::kAction,
                     NotebookModel::kExam, NotebookModel::kPlacement}) {
    std::vector<NotebookRecord> records = {rec(1), rec(2), rec(3)};
    const std::string texts[] = {"b", "a", "b"};
    for (int i = 0; i < 3; ++i) {
      NotebookRecord& r = records[static_cast<size_t>(i)];
      // The same text goes into all five fields, so one pair of expected lists serves whichever
      // column the outer loop is on.
      for (std::string* field : {&r.ntb_type, &r.defect_code, &r.action, &r.exam, &r.placement})
        *field = texts[i];
    }
    data::Notebook store(records);
    NotebookModel model;
    model.SetNotebook(&store);
    model.sort(column, Qt::AscendingOrder);
    EXPECT_EQ(ids(model), (std::vector<int>{2, 1, 3})) << column;
    // This sort runs on the ascending result 2, 1, 3. Records 1 and 3 tie on "b" and stay in that
    // order, which puts 2 last.
    model.sort(column, Qt::DescendingOrder);
    EXPECT_EQ(ids(model), (std::vector<int>{1, 3, 2})) << column;
  }
}

TEST(NotebookModel, ClearedIndicatorReturnsToIdOrderAndColumnsPastTheEndDoNothing)
{
  NotebookRecord a = rec(1), b = rec(2), c = rec(3);
  a.included = true;
  a.km = 9;
  c.included = true;
  c.km = 1;
  // Record b keeps the default km, which has to be below 1 for the orders expected here: 9, 1,
  // default going down gives ids 1, 3, 2.
  data::Notebook store({a, b, c});
  NotebookModel model;
  model.SetNotebook(&store);
  model.sort(NotebookModel::kCoordinate, Qt::DescendingOrder);
  EXPECT_EQ(ids(model), (std::vector<int>{1, 3, 2}));

  std::vector<const NotebookRecord*> included;
  model.sort(NotebookModel::kCoordinate, Qt::AscendingOrder);
  // The included records come in the order of the rows, not of the ids: the rows are now 2, 3, 1,
  // and leaving out record 2 gives 3, 1.
  model.GetIncluded(included);
  ASSERT_EQ(included.size(), 2u);
  EXPECT_EQ(included[0]->id, 3);
  EXPECT_EQ(included[1]->id, 1);

  // Column 12 is one past the last and must leave the order as it is. Column -1, which Qt uses for
  // a cleared sort indicator, restores id order whatever direction comes with it.
  model.sort(12, Qt::AscendingOrder);
  EXPECT_EQ(ids(model), (std::vector<int>{2, 3, 1}));
  model.sort(-1, Qt::AscendingOrder);
  EXPECT_EQ(ids(model), (std::vector<int>{1, 2, 3}));
  model.sort(-1, Qt::DescendingOrder);
  EXPECT_EQ(ids(model), (std::vector<int>{1, 2, 3}));

  // A held index follows its record through a sort.
  const QPersistentModelIndex held = model.index(0, 2);  // id 1
  // The rows become 2, 3, 1, so id 1 moves from row 0 to row 2. The model has to update its
  // persistent indexes when it sorts, or a selection would stay on the row and slip to another
  // record.
  model.sort(NotebookModel::kCoordinate, Qt::AscendingOrder);
  EXPECT_EQ(held.row(), 2);
  EXPECT_EQ(held.column(), 2);
  model.sort(-1, Qt::AscendingOrder);
  EXPECT_EQ(held.row(), 0);

  std::vector<const NotebookRecord*> items;
  // The result follows the order of the indexes passed in, the column plays no part, and the
  // invalid index in the middle is skipped without leaving a null entry.
  model.GetItems({model.index(2, 0), QModelIndex(), model.index(0, 5)}, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->id, 3);
  EXPECT_EQ(items[1]->id, 1);

  model.SetNotebook(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.GetData(0), nullptr);
  EXPECT_EQ(model.GetData(-1), nullptr);
  // The vector still holds two pointers from the earlier call, so GetIncluded must empty it even
  // when there is no notebook.
  model.GetIncluded(included);
  EXPECT_TRUE(included.empty());
}

}  // namespace
