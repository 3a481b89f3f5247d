/*
 * Fetches the recordings once and serves them as table rows. m_all owns the records, while m_shown
 * holds pointers into it in filtered and sorted order, so row n is m_shown[n]. Any change to m_all
 * must be followed by a full apply_filter, or those pointers dangle. The answer passes from the
 * client's thread through PostedCalls to take_listing; later filtering and sorting only move or
 * drop pointers.
 */
#include "known_data/known_data_model.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "data/posted_calls.h"
#include "known_data/known_data_show.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "utils/text_conversion.h"

KnownDataModel::KnownDataModel(int port, std::string host)
{
  m_headers =
      QStringList{tr("Name"),  tr("Dir Name"), tr("Dir Code"), tr("Way name"), tr("Way Code"),
                  tr("Start"), tr("Finish"),   tr("Begin"),    tr("End"),      tr("Path")};
  // One empty filter per column; setFilters and updateFilter check against this count.
  for (int i = 0; i < m_headers.size(); ++i)
    m_filters.append(QString());
  fetch_data(port, host);
  apply_filter(true);
}

KnownDataModel::~KnownDataModel()
{
  // Cancelled and waited for (a moment: the cancel ends it at once) before the receiver goes.
  m_call.reset();
}

void KnownDataModel::fetch_data(int port, const std::string& host)
{
  // Created before the request, because the callback captures the raw pointer and runs on another
  // thread.
  m_posted = std::make_unique<data::PostedCalls>();
  try {
    // Answered on a thread of gRPC's, taken on the model's: the request ends before the model's
    // receiver goes, which drops what was posted to it.
    m_call = quorvex_data_lib::QuorvexData::start_known_data(
        host, port, [posted = m_posted.get(), this] { posted->post([this] { take_listing(); }); });
  } catch (const std::exception& e) {
    m_error = tr("The data server's list of recordings could not be read: %1")
                  .arg(utils::from_utf8(e.what()));
  }
}

void KnownDataModel::take_listing()
{
  if (!m_call)
    return;
  // Moving the call out leaves m_call null, so a repeated delivery returns at the check above. The
  // call itself is released when this function ends.
  const std::unique_ptr<quorvex_data_lib::PendingCall> call = std::move(m_call);
  std::vector<quorvex_data_lib::DataInfo> records;
  const auto status = quorvex_data_lib::QuorvexData::finish_known_data(*call, records);
  if (!status.ok())
    m_error = tr("The data server's list of recordings could not be read: %1")
                  .arg(utils::from_utf8(status.error));
  else if (status.skipped > 0)
    m_error = tr("%1 recording(s) could not be read and are not listed: %2")
                  .arg(status.skipped)
                  .arg(utils::from_utf8(status.skip_error));
  // Nothing points into the records yet: no row is shown while reading.
  m_all = std::move(records);
  // Filters and a sort order chosen while the list was still being read take effect on the new
  // records here.
  apply_filter(true);
  emit listed();
}

int KnownDataModel::rowCount(const QModelIndex&) const
{
  return static_cast<int>(m_shown.size());
}

int KnownDataModel::columnCount(const QModelIndex&) const
{
  return static_cast<int>(m_headers.size());
}

QVariant KnownDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role != Qt::DisplayRole || section < 0)
    return {};
  if (orientation == Qt::Vertical)
    return QString::number(section + 1);
  if (section < m_headers.size())
    return m_headers[section];
  return {};
}

QVariant KnownDataModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0 ||
      index.column() >= columnCount())
    return {};
  if (role == Qt::DisplayRole)
    return KnowDataShown::Text(index.column(), *m_shown[size_t(index.row())]);
  if (role == Qt::TextAlignmentRole)
    return KnowDataShown::Alignment(index.column());
  return {};
}

void KnownDataModel::sort(int column, Qt::SortOrder order)
{
  // Column -1, Qt's value for no sorting, is ignored: the rows and the remembered order stay as
  // they are.
  if (column < 0 || column >= columnCount())
    return;
  m_sort = {column, order};
  emit layoutAboutToBeChanged();
  // Being stable, the sort leaves rows with equal values in their previous order, so sorting by
  // one column and then another keeps the first order within ties. A full refilter restarts from
  // the server's order and repeats only the last sort.
  std::stable_sort(m_shown.begin(), m_shown.end(), KnowDataShown::Cmp(column, order));
  emit layoutChanged();
}

const quorvex_data_lib::DataInfo* KnownDataModel::GetData(int row) const
{
  if (row < 0 || row >= rowCount())
    return nullptr;
  // Points into m_all, so it outlives any sorting or filtering that moves or hides the row.
  return m_shown[size_t(row)];
}

void KnownDataModel::setFilters(const QStringList& filters)
{
  if (filters.size() != m_filters.size())
    return;
  m_filters = filters;
  apply_filter(true);
}

void KnownDataModel::updateFilter(int column, const QString& text)
{
  if (column < 0 || column >= m_filters.size())
    return;
  const QString old = m_filters[column];
  if (text == old)
    return;
  // A text that contains the old one is taken to accept no row the old one refused, so the rows
  // already shown are enough: "ab" to "abc", or empty to "a". Going from "abc" to "ab" or "ac" can
  // bring rows back and needs a full pass. This shortcut depends on how Accept matches; a rule
  // other than containment could break it.
  const bool narrowing = text.indexOf(old, 0, Qt::CaseSensitive) != -1;
  m_filters[column] = text;
  apply_filter(!narrowing);
}

void KnownDataModel::apply_filter(bool full)
{
  beginResetModel();
  if (full) {
    m_shown.clear();
    m_shown.reserve(m_all.size());
    for (const auto& info : m_all)
      m_shown.push_back(&info);
  }
  // Every column's filter is tested, not just the changed one. A narrowing pass only removes
  // pointers, so the remaining rows keep their order and need no new sort.
  std::erase_if(m_shown, [this](const quorvex_data_lib::DataInfo* info) {
    return !KnowDataShown::Accept(*info, m_filters);
  });
  // Starting again from the server's order would drop the order the header still shows.
  if (full && m_sort)
    std::stable_sort(m_shown.begin(), m_shown.end(),
                     KnowDataShown::Cmp(m_sort->first, m_sort->second));
  endResetModel();
}
