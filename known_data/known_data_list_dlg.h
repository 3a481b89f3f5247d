#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <QDialog>
#include <QStringList>

#include "quorvex_data_lib/records.h"

class KnownDataModel;
class KnownDataTableView;
class QLabel;
class QModelIndex;
class QVBoxLayout;

// The window listing the recordings the data server knows: a sortable table with a filter under
// every column (KnownDataTableView over KnownDataModel). The constructor asks for the list once,
// without waiting: a line above the table says that it is being read until the answer comes, and
// the rows fill in then; a failed or partial listing shows as one line above the table, as plain
// text (the server's words are never rendered as HTML). The rows start in the server's order with
// no sort indicator; a header click sorts. A double-click emits OnDataSelected with that row's
// record; the window stays open. Modeless; GUI thread only.
class KnownDataListDlg : public QDialog
{
  Q_OBJECT

public:
  KnownDataListDlg(QWidget* parent, int port, std::string host);
  ~KnownDataListDlg() override;

  // Writes the editors and refilters the model once, with the view's signals blocked; a list of
  // another length than the column count changes nothing.
  void setFilters(const QStringList& filters);
  QStringList filters() const;

  KnownDataModel* model() const { return m_model.get(); }
  KnownDataTableView* view() const { return m_view; }
  // The line that names a failed listing; hidden when the listing went well or is being read.
  QLabel* errorLine() const { return m_error; }
  // The line that says the list is being read; hidden once the answer or the failure is in.
  QLabel* readingLine() const { return m_reading; }

signals:
  // The pointer stays valid while the window lives.
  void OnDataSelected(const quorvex_data_lib::DataInfo* info);

public slots:
  void updateFilter(int column, const QString& text);
  void onTableDoubleClicked(const QModelIndex& index);

private:
  // The answer is in: the line that said so goes, a failure is named, the columns fit the rows.
  void on_listed();

  QVBoxLayout* m_layout;
  QLabel* m_reading;
  QLabel* m_error;
  KnownDataTableView* m_view;
  std::unique_ptr<KnownDataModel> m_model;
};
