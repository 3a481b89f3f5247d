/*
 * Presents notebook records as a sortable table of text cells. Each column is a small object that
 * supplies both the cell text and an ascending comparison, so the model needs no per-column cases
 * of its own. SetNotebook fills the row list with addresses of the store's records; data() finds
 * the record of a row and hands it to the column object. Sorting rearranges those addresses and
 * then moves the persistent indexes along with their records.
 */
#include "notebook/notebook_model.h"

#include <algorithm>
#include <map>

#include <QFont>
#include <QTextDocument>

#include "data/notebook.h"
#include "utils/text_conversion.h"

namespace notebook {

namespace {

using Record = NotebookModel::Record;
using Less = NotebookModel::Less;

// A column showing one text field as stored and ordering it byte by byte.
class TextColumn : public NotebookModel::CommonColumnItem
{
public:
  TextColumn(QString name, std::string Record::*field)
      : CommonColumnItem(std::move(name)), m_field(field)
  {}
  QString Text(const Record& record) const override { return utils::from_utf8(record.*m_field); }

protected:
  Less sort_inner() const override
  {
    // The lambda captures a copy of the member pointer, not `this`, so the comparison does not
    // depend on the column object staying alive.
    auto field = m_field;
    // Upper case sorts before lower case, so "Z" comes before "a", and an empty field comes first.
    return [field](const Record* a, const Record* b) { return a->*field < b->*field; };
  }

private:
  std::string Record::*m_field;
};

class ColCoord : public NotebookModel::CommonColumnItem
{
public:
  using CommonColumnItem::CommonColumnItem;
  QString Text(const Record& r) const override
  {
    // The integer division drops the part below a thousand and the padding keeps three digits: km
    // 12 with mm 34567 gives "12.034".
    return QStringLiteral("%1.%2").arg(r.km).arg(r.mm / 1000, 3, 10, QLatin1Char('0'));
  }

protected:
  Less sort_inner() const override
  {
    return [](const Record* a, const Record* b) {
      // Compares the full mm value, so 34567 and 34999 sort apart although both show as "12.034".
      return std::tie(a->km, a->mm) < std::tie(b->km, b->mm);
    };
  }
};

class ColThread : public NotebookModel::CommonColumnItem
{
public:
  using CommonColumnItem::CommonColumnItem;
  QString Text(const Record& r) const override
  {
    // Only the sign counts; zero leaves the cell blank. Ascending order therefore runs Left,
    // blank, Right.
    if (r.thread < 0)
      return NotebookModel::tr("Left");
    if (r.thread > 0)
      return NotebookModel::tr("Right");
    return QString();
  }

protected:
  Less sort_inner() const override
  {
    return [](const Record* a, const Record* b) { return a->thread < b->thread; };
  }
};

class ColIncluded : public NotebookModel::CommonColumnItem
{
public:
  using CommonColumnItem::CommonColumnItem;
  QString Text(const Record& r) const override
  {
    return r.included ? NotebookModel::tr("Yes") : QString();
  }

protected:
  Less sort_inner() const override
  {
    // False sorts before true, so ascending order puts the included records last.
    return [](const Record* a, const Record* b) { return !a->included && b->included; };
  }
};

class ColCategory : public NotebookModel::CommonColumnItem
{
public:
  using CommonColumnItem::CommonColumnItem;
  QString Text(const Record& r) const override
  {
    // A category is shown for included records only; the others stay blank whatever their action
    // is.
    if (!r.included)
      return QString();
    static const QString replacement = QStringLiteral("Замена");
    // Letter case is ignored in this match. Any other action of an included record, an empty one
    // too, gives the second label.
    return utils::from_utf8(r.action).compare(replacement, Qt::CaseInsensitive) == 0
               ? NotebookModel::tr("CDR")
               : NotebookModel::tr("SDR");
  }

protected:
  Less sort_inner() const override
  {
    return [](const Record* a, const Record* b) {
      // The blank cells of records not included come first; within each group the stored action
      // text decides, not the label shown.
      return std::tie(a->included, a->action) < std::tie(b->included, b->action);
    };
  }
};

class ColSpeedLimit : public NotebookModel::CommonColumnItem
{
public:
  using CommonColumnItem::CommonColumnItem;
  QString Text(const Record& r) const override
  {
    // A negative limit is shown as a word and zero as a blank cell. The sort uses the raw number,
    // so ascending order gives closed, blank, then rising limits.
    if (r.speed_limit < 0)
      return NotebookModel::tr("Close");
    if (r.speed_limit > 0)
      return QString::number(r.speed_limit);
    return QString();
  }

protected:
  Less sort_inner() const override
  {
    return [](const Record* a, const Record* b) { return a->speed_limit < b->speed_limit; };
  }
};

class ColChannels : public NotebookModel::CommonColumnItem
{
public:
  using CommonColumnItem::CommonColumnItem;
  QString Text(const Record& r) const override
  {
    QStringList names;
    for (const std::string& name : r.channel)
      names.push_back(utils::from_utf8(name));
    return names.join(QLatin1Char(','));
  }

protected:
  Less sort_inner() const override
  {
    // Compares name by name; when one list is the beginning of the other, the shorter comes first,
    // so "A" precedes "A,B".
    return [](const Record* a, const Record* b) { return a->channel < b->channel; };
  }
};

}  // namespace

QString NotebookModel::CommonColumnItem::Text(const Record&) const
{
  return QString();
}

int NotebookModel::CommonColumnItem::Alignment() const
{
  // The default for columns that don't override it; returned as an int so that data() can pass it
  // on as a plain QVariant.
  return Qt::AlignRight;
}

QString NotebookModel::CommonColumnItem::Name() const
{
  return m_name;
}

NotebookModel::Less NotebookModel::CommonColumnItem::Sort(Qt::SortOrder order) const
{
  Less inner = sort_inner();
  // An empty order must be caught before it is wrapped: the lambda below would make it look
  // usable, and calling it would throw.
  if (!inner)
    return {};
  if (order == Qt::AscendingOrder)
    return inner;
  // Swapping the arguments keeps equal records equal. Negating the result instead would call each
  // of two equal records the smaller, which std::stable_sort does not allow.
  return [inner](const Record* a, const Record* b) { return inner(b, a); };
}

NotebookModel::Less NotebookModel::CommonColumnItem::sort_inner() const
{
  return {};
}

NotebookModel::NotebookModel(QObject* parent) : QAbstractTableModel(parent)
{
  // The positions here must match the Column enum in the header, since data(), headerData() and
  // sort() pick a column by its index: kCategory is 7, so ColCategory has to be the eighth entry.
  columns.push_back(std::make_unique<ColCoord>(tr("Coordinate")));
  columns.push_back(std::make_unique<ColThread>(tr("Thread")));
  columns.push_back(std::make_unique<ColIncluded>(tr("Report")));
  columns.push_back(std::make_unique<TextColumn>(tr("Type"), &Record::ntb_type));
  columns.push_back(std::make_unique<TextColumn>(tr("Defect Code"), &Record::defect_code));
  columns.push_back(std::make_unique<TextColumn>(tr("Description"), &Record::description));
  columns.push_back(std::make_unique<TextColumn>(tr("Action"), &Record::action));
  columns.push_back(std::make_unique<ColCategory>(tr("Category")));
  columns.push_back(std::make_unique<TextColumn>(tr("Exam"), &Record::exam));
  columns.push_back(std::make_unique<ColSpeedLimit>(tr("Speed Limit")));
  columns.push_back(std::make_unique<TextColumn>(tr("Placement"), &Record::placement));
  columns.push_back(std::make_unique<ColChannels>(tr("Channels")));
}

NotebookModel::~NotebookModel() = default;

void NotebookModel::SetNotebook(data::Notebook* store)
{
  // The reset brackets the whole refill, so views drop their old indexes instead of using them on
  // the new rows.
  beginResetModel();
  rows.clear();
  notebook = store;
  if (notebook) {
    rows.reserve(notebook->records().size());
    // Binding by reference matters: `&record` has to be the address of the store's own element,
    // not of a loop copy.
    for (const auto& [id, record] : notebook->records())
      rows.push_back(&record);
  }
  endResetModel();
}

const NotebookModel::Record* NotebookModel::GetData(int row) const
{
  // The sign is tested first because a negative row would turn into a huge number in the cast.
  if (row < 0 || static_cast<size_t>(row) >= rows.size())
    return nullptr;
  return rows[static_cast<size_t>(row)];
}

void NotebookModel::GetItems(const QModelIndexList& indexes,
                             std::vector<const Record*>& items) const
{
  // Earlier contents are discarded, not extended. Each index counts by itself, so two selected
  // cells of one row yield its record twice.
  items.clear();
  for (const QModelIndex& index : indexes)
    if (index.isValid())
      if (const Record* record = GetData(index.row()))
        items.push_back(record);
}

void NotebookModel::GetIncluded(std::vector<const Record*>& items) const
{
  items.clear();
  for (const Record* record : rows)
    if (record->included)
      items.push_back(record);
}

int NotebookModel::rowCount(const QModelIndex&) const
{
  return static_cast<int>(rows.size());
}

int NotebookModel::columnCount(const QModelIndex&) const
{
  return static_cast<int>(columns.size());
}

QVariant NotebookModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.column() < 0 || index.column() >= columnCount())
    return {};
  const Record* record = GetData(index.row());
  if (!record)
    return {};
  const CommonColumnItem& column = *columns[static_cast<size_t>(index.column())];
  switch (role) {
  case Qt::DisplayRole:
    return column.Text(*record);
  case Qt::ToolTipRole: {
    // A tool tip that looks like HTML is rendered as HTML; a record's text shows as typed.
    const QString text = column.Text(*record);
    // An empty text stays empty rather than becoming markup around nothing.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
  }
  case Qt::FontRole:
    if (record->included) {
      QFont font;
      font.setWeight(75);
      return font;
    }
    // An empty value leaves the view's own font in use.
    return {};
  case Qt::TextAlignmentRole:
    return column.Alignment();
  default:
    return {};
  }
}

QVariant NotebookModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Horizontal) {
    // One comparison covers both ends: -1 becomes the largest unsigned value and fails it as well.
    if (static_cast<unsigned>(section) < columns.size())
      return columns[static_cast<size_t>(section)]->Name();
    return {};
  }
  // Row headers number the present positions from 1; they are not record ids and don't move with a
  // sort.
  return QString::number(section + 1);
}

void NotebookModel::sort(int column, Qt::SortOrder order)
{
  if (column >= columnCount())
    return;
  Less less;
  // The id order is ascending whatever `order` says.
  if (column < 0)
    less = [](const Record* a, const Record* b) { return a->id < b->id; };
  else
    less = columns[static_cast<size_t>(column)]->Sort(order);
  // A column without an order leaves the rows alone, and no layout signal goes out.
  if (!less)
    return;
  // Must come before the persistent indexes are read, because listeners may create more of them in
  // answer to this signal.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Selections and current cells follow their records, not their row numbers.
  const QModelIndexList before = persistentIndexList();
  std::vector<const Record*> held;
  held.reserve(static_cast<size_t>(before.size()));
  // Notes the record behind each index while the row numbers still mean the old order.
  for (const QModelIndex& index : before)
    held.push_back(GetData(index.row()));
  std::stable_sort(rows.begin(), rows.end(), less);
  if (!before.isEmpty()) {
    // Built once after the sort, so each index needs only a lookup and not a search through the
    // rows.
    std::map<const Record*, int> row_of;
    for (size_t row = 0; row < rows.size(); ++row)
      row_of[rows[row]] = static_cast<int>(row);
    QModelIndexList after;
    after.reserve(before.size());
    // `after` has to match `before` entry by entry. If a record moves from row 4 to row 0, its
    // index (4, 2) becomes (0, 2); an index that had no record becomes invalid.
    for (int i = 0; i < before.size(); ++i) {
      const auto found = row_of.find(held[static_cast<size_t>(i)]);
      after.push_back(found == row_of.end() ? QModelIndex()
                                            : index(found->second, before[i].column()));
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace notebook
