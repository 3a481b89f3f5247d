/*
 * Builds the window and keeps the table, its model and two message lines in step. When the model
 * has its answer, on_listed swaps the reading line for the rows or an error. Text typed in a
 * filter goes from the view through updateFilter to the model, while setFilters writes to view and
 * model directly. A double-click is turned back into a record by the model, since rows move with
 * sorting and filtering.
 */
#include "known_data/known_data_list_dlg.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>

#include "known_data/known_data_filter_header.h"
#include "known_data/known_data_model.h"
#include "known_data/known_data_table_view.h"

KnownDataListDlg::KnownDataListDlg(QWidget* parent, int port, std::string host)
    : QDialog(parent), m_layout(new QVBoxLayout(this)), m_reading(new QLabel(this)),
      m_error(new QLabel(this)), m_view(new KnownDataTableView(this))
{
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("KnownDataListDialog"));
  resize(767, 300);
  m_layout->setObjectName(QStringLiteral("verticalLayout"));
  m_reading->setObjectName(QStringLiteral("reading_line"));
  m_reading->setTextFormat(Qt::PlainText);
  m_reading->setText(QCoreApplication::translate(
      "KnownDataListDialog", "Reading the list of recordings from the data server..."));
  m_layout->addWidget(m_reading);
  m_error->setObjectName(QStringLiteral("error_line"));
  m_error->setWordWrap(false);
  // The server's own words: shown as they are, never rendered as HTML.
  m_error->setTextFormat(Qt::PlainText);
  m_error->setStyleSheet(QStringLiteral("color: #b00000;"));
  m_error->hide();
  m_layout->addWidget(m_error);
  m_view->setObjectName(QStringLiteral("list_data_view"));
  m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_view->setSelectionMode(QAbstractItemView::SingleSelection);
  m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_view->setSortingEnabled(true);
  m_view->setWordWrap(false);
  m_view->verticalHeader()->setMinimumSectionSize(10);
  m_view->verticalHeader()->setDefaultSectionSize(20);
  m_layout->addWidget(m_view);
  setWindowTitle(QCoreApplication::translate("KnownDataListDialog", "Know Data List"));
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);

  m_model = std::make_unique<KnownDataModel>(port, std::move(host));
  m_view->setModel(m_model.get());
  // The rows come in the server's order: no column claims an order until the user sorts.
  m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  m_view->generateFilters();
  m_view->resizeColumnsToContents();
  connect(m_model.get(), &KnownDataModel::listed, this, &KnownDataListDlg::on_listed);
  // A request that failed to start has already ended inside the model's constructor, before the
  // signal was connected. No listed() will follow, so its error is shown here.
  if (!m_model->reading())
    on_listed();

  connect(m_view, &KnownDataTableView::filterChanged, this,
          [this](size_t column, const QString& text) { updateFilter(int(column), text); });
  connect(m_view, &QAbstractItemView::doubleClicked, this, &KnownDataListDlg::onTableDoubleClicked);
}

void KnownDataListDlg::on_listed()
{
  m_reading->hide();
  if (!m_model->error().isEmpty()) {
    m_error->setText(m_model->error());
    // A tooltip guesses whether its text is rich, unlike the label with its fixed plain format.
    // The conversion escapes any markup so that it appears literally. The tooltip also helps when
    // the unwrapped line is wider than the window.
    m_error->setToolTip(Qt::convertFromPlainText(m_model->error()));
    m_error->show();
  }
  // The constructor could fit the columns to the titles only; now there may be rows to measure.
  m_view->resizeColumnsToContents();
}

// Members are destroyed before QWidget deletes its children, so m_model would go while m_view
// still exists and points to it.
KnownDataListDlg::~KnownDataListDlg()
{
  // The view must let go of the model before the model goes.
  m_view->setModel(nullptr);
}

void KnownDataListDlg::setFilters(const QStringList& filters)
{
  // Keeps the view from sending each column through updateFilter while the texts are written; the
  // model then filters once for the whole list. The editors' own reports come after their pause,
  // when the blocker is gone, and change nothing because the model ignores a text equal to the
  // filter it holds.
  const QSignalBlocker blocker(m_view);
  m_view->setFilters(filters);
  m_model->setFilters(filters);
}

QStringList KnownDataListDlg::filters() const
{
  return m_model->filters();
}

void KnownDataListDlg::updateFilter(int column, const QString& text)
{
  QHeaderView* rows = m_view->verticalHeader();
  // The row-number column never narrows when fewer rows with fewer digits remain.
  rows->setMinimumWidth(rows->width());
  m_model->updateFilter(column, text);
  m_view->horizontalHeader()->updateGeometry();
}

void KnownDataListDlg::onTableDoubleClicked(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  // The row counts in the order shown, which GetData maps to a record. It gives null for a row out
  // of range, and then nothing is emitted.
  if (const quorvex_data_lib::DataInfo* info = m_model->GetData(index.row()))
    emit OnDataSelected(info);
}
