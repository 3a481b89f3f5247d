#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <QString>

#include "quorvex_data_lib/records.h"

namespace data {
class Notebook;
}

namespace notebook {

// The notebook window's table: one row per record of a notebook store, twelve columns, included
// (report) records bold. Rows are pointers into the store's record map: building and sorting copy
// no record, and cell texts are made on every request. The model never changes a record.
//
// Lifetime: the window calls SetNotebook after every change of the store and with null before the
// store goes away, so no row outlives its record. GUI thread only.
class NotebookModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  using Record = quorvex_data_lib::NotebookRecord;
  using Less = std::function<bool(const Record*, const Record*)>;

  // One column: its header, the cell text of a record and its order.
  class CommonColumnItem
  {
  public:
    explicit CommonColumnItem(QString name) : m_name(std::move(name)) {}
    virtual ~CommonColumnItem() = default;
    virtual QString Text(const Record& record) const;
    virtual int Alignment() const;
    virtual QString Name() const;
    // The inner order for ascending, its mirror for descending; empty when the column cannot sort.
    virtual Less Sort(Qt::SortOrder order) const;

  protected:
    virtual Less sort_inner() const;

  private:
    QString m_name;
  };

  enum Column
  {
    kCoordinate,
    kThread,
    kReport,
    kType,
    kDefectCode,
    kDescription,
    kAction,
    kCategory,
    kExam,
    kSpeedLimit,
    kPlacement,
    kChannels,
    kColumnCount
  };

  explicit NotebookModel(QObject* parent = nullptr);
  ~NotebookModel() override;

  // Model reset: the rows of `store` (may be null: no rows) in ascending id order.
  void SetNotebook(data::Notebook* store);
  // The record of a row, or null for a row out of range.
  const Record* GetData(int row) const;
  // The records of the valid indexes whose rows exist, in the list's order.
  void GetItems(const QModelIndexList& indexes, std::vector<const Record*>& items) const;
  // The included records in the present row order.
  void GetIncluded(std::vector<const Record*>& items) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // Display: the cell text; tool tip: the same text escaped, so a record's text shows as typed;
  // font: bold for an included record; alignment: the column's.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // Stable sort by a column; ties keep their order in both directions. A negative column (the
  // header's indicator cleared) returns to id order; a column past the last does nothing.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
  std::vector<std::unique_ptr<CommonColumnItem>> columns;
  data::Notebook* notebook = nullptr;
  std::vector<const Record*> rows;
};

}  // namespace notebook
