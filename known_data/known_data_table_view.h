#pragma once

#include <cstddef>

#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

class KnownDataFilterHeader;

// The known-data table: a filter editor under every column header (KnownDataFilterHeader) and
// cells that paint the matches of their column's filter on yellow. GUI thread only; the header
// and the delegate are Qt children of the view.
class KnownDataTableView : public QTableView
{
  Q_OBJECT

public:
  // Paints a cell whose text contains its column's filter (ignoring case) as rich text with every
  // match, in the cell's own letters, on a yellow background; other cells as usual.
  class HighlightDelegate : public QStyledItemDelegate
  {
  public:
    HighlightDelegate(QObject* parent, const KnownDataFilterHeader* header);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The cell's rich text: `text` HTML-escaped, each non-overlapping occurrence of `filter`
    // (found ignoring case, left to right) wrapped in a yellow span. Pure.
    static QString highlighted(const QString& text, const QString& filter);

  private:
    const KnownDataFilterHeader* m_header;
  };

  explicit KnownDataTableView(QWidget* parent);

  void setFilters(const QStringList& filters);
  // One filter editor per column of the model.
  void generateFilters();
  KnownDataFilterHeader* filterHeader() const { return m_header; }

signals:
  void filterChanged(size_t column, QString value);

protected:
  void updateGeometries() override;

private:
  KnownDataFilterHeader* m_header;
  HighlightDelegate* m_delegate;
};
