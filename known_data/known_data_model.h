#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

#include "quorvex_data_lib/records.h"

namespace data {
class PostedCalls;
}
namespace quorvex_data_lib {
class PendingCall;
}

// The table of the recordings the data server knows: ten columns (KnowDataShown), one row per
// shown recording. The constructor asks the server once, without waiting: the table is empty while
// reading() and fills in when the answer comes (a model reset, then `listed`), taken on the GUI
// thread. The records are kept from then on for the model's life, so the pointers GetData hands
// out stay valid until the model is destroyed; the request still on its way goes with the model.
// The shown rows are pointers into the records, filtered by one text per column and sorted on
// request; records are never copied after the fetch.
//
// Failures: a listing the server refused or that never reached it leaves the table empty and
// error() names it; recordings the client cannot convert are left out and error() counts them.
// Column arguments outside 0..KnowDataShown::kColumns-1 are ignored. GUI thread only; no Qt
// parent (the window owns it). Filters and a sort given while reading apply to the rows when
// they come.
class KnownDataModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  KnownDataModel(int port, std::string host);
  ~KnownDataModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Stable sort of the shown rows by a column (KnowDataShown::Cmp), then layoutChanged. The
  // order is remembered: a later refilter from all records sorts again by it.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The record of a shown row; null outside the shown rows.
  const quorvex_data_lib::DataInfo* GetData(int row) const;

  QStringList filters() const { return m_filters; }
  // Replaces every filter and refilters from all records; a list of another length than ten is
  // ignored.
  void setFilters(const QStringList& filters);
  // One column's filter changed: nothing when equal; a text that contains the old one (case
  // respected) narrows the shown rows, any other refilters from all records.
  void updateFilter(int column, const QString& text);

  // Whether the server's answer (or its failure) has yet to come.
  bool reading() const { return m_call != nullptr; }
  // Empty when the listing went well or is being read; otherwise one line saying what went wrong.
  const QString& error() const { return m_error; }
  // Every record the server listed (and the client could read), in the server's order.
  const std::vector<quorvex_data_lib::DataInfo>& records() const { return m_all; }

signals:
  // The answer, or the failure, is in: the rows and error() show it. Once.
  void listed();

private:
  void fetch_data(int port, const std::string& host);
  // Takes the answer of the request on its way.
  void take_listing();
  void apply_filter(bool full);

  std::vector<quorvex_data_lib::DataInfo> m_all;
  std::vector<const quorvex_data_lib::DataInfo*> m_shown;
  QStringList m_headers;
  QStringList m_filters;
  std::optional<std::pair<int, Qt::SortOrder>> m_sort;
  QString m_error;
  // Declared before the request: it ends, posting nothing more, before its receiver goes.
  std::unique_ptr<data::PostedCalls> m_posted;
  std::unique_ptr<quorvex_data_lib::PendingCall> m_call;
};
