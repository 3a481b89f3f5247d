/*
 * Shows the table with matches of each column's filter marked in its cells. The header holds the
 * filter texts, and the delegate asks it for the current one on each paint, so no second copy has
 * to be kept in step. Filter changes signalled by the header are passed on as the view's own
 * signal.
 */
#include "known_data/known_data_table_view.h"

#include <QPainter>
#include <QTextDocument>

#include "known_data/known_data_filter_header.h"

KnownDataTableView::HighlightDelegate::HighlightDelegate(QObject* parent,
                                                         const KnownDataFilterHeader* header)
    : QStyledItemDelegate(parent), m_header(header)
{}

// Matches are searched in the raw text and each piece is escaped separately, so a filter such as
// "amp" cannot hit the "&amp;" made from an "&". An empty filter skips the loop, which would
// otherwise never advance. For "aaa" and "aa" the first two letters are marked and the last is
// plain.
QString KnownDataTableView::HighlightDelegate::highlighted(const QString& text,
                                                           const QString& filter)
{
  QString html;
  int from = 0;
  while (!filter.isEmpty()) {
    const int at = text.indexOf(filter, from, Qt::CaseInsensitive);
    if (at < 0)
      break;
    html += text.mid(from, at - from).toHtmlEscaped();
    html += QStringLiteral("<span style='background-color: yellow'>");
    html += text.mid(at, filter.size()).toHtmlEscaped();
    html += QStringLiteral("</span>");
    from = at + filter.size();
  }
  html += text.mid(from).toHtmlEscaped();
  return html;
}

void KnownDataTableView::HighlightDelegate::paint(QPainter* painter,
                                                  const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
  const QString text = index.data(Qt::DisplayRole).toString();
  const QString filter = m_header->filterValue(index.column());
  if (filter.isEmpty() || text.isEmpty() || !text.contains(filter, Qt::CaseInsensitive)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The translation below moves the painter's origin to the cell, so the state must be restored
  // before other cells are painted.
  painter->save();
  if (option.state & QStyle::State_Selected)
    painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
  QTextDocument document;
  document.setHtml(highlighted(text, filter));
  painter->translate(option.rect.topLeft());
  document.drawContents(painter);
  painter->restore();
}

// m_header is declared before m_delegate and so is built first; the delegate keeps that pointer.
KnownDataTableView::KnownDataTableView(QWidget* parent)
    : QTableView(parent), m_header(new KnownDataFilterHeader(this)),
      m_delegate(new HighlightDelegate(this, m_header))
{
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalHeader(m_header);
  connect(m_header, &KnownDataFilterHeader::filterChanged, this,
          &KnownDataTableView::filterChanged);
  setItemDelegate(m_delegate);
}

void KnownDataTableView::setFilters(const QStringList& filters)
{
  m_header->setFilters(filters);
}

void KnownDataTableView::generateFilters()
{
  // Without a model the column count is 0, so the model has to be set before this call to get
  // editors.
  m_header->generateFilters(model() ? model()->columnCount() : 0);
}

void KnownDataTableView::updateGeometries()
{
  QTableView::updateGeometries();
}
