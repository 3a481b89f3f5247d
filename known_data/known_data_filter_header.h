#pragma once

#include <QHeaderView>
#include <QLineEdit>
#include <QString>
#include <QVector>

class QTableView;
class QTimer;

// One filter editor of KnownDataFilterHeader (its FilterLineEdit; moc cannot declare signals in
// a nested class). Reports its text through delayedTextChanged 100 ms after the last change, at
// once on Enter or on losing the focus, and never twice the same text in a row.
class KnownDataFilterLineEdit : public QLineEdit
{
  Q_OBJECT

public:
  KnownDataFilterLineEdit(QWidget* parent, int column);

signals:
  void delayedTextChanged(int column, QString text);

public slots:
  void delayedSignalTimerTriggered();

private:
  QTimer* m_timer;
  int m_column;
  QString m_last_reported;
};

// The horizontal header of the known-data table with a filter editor under every section. The
// section titles keep the header's viewport; the viewport's bottom margin is the band where the
// editors sit. The editors are not in a layout: they are placed from the header's own geometry
// (the viewport and the header's height as they are then) on every resize of the header and on
// every section resize, click and scroll (mirrored in a right-to-left layout). An editor reports
// its text 100 ms after the last change, or at once on Enter or when it loses the focus; a text
// equal to the one it reported last is not reported again. GUI thread only; editors are Qt children
// of the header.
class KnownDataFilterHeader : public QHeaderView
{
  Q_OBJECT

public:
  using FilterLineEdit = KnownDataFilterLineEdit;

  // `table` is the view the header belongs to and its parent.
  explicit KnownDataFilterHeader(QTableView* table);

  // The text of a column's editor; empty for a column without one.
  QString filterValue(int column) const;
  // Writes editor i's text from entry i (each editor then reports after its pause); a list of
  // another length than the editor count changes nothing.
  void setFilters(const QStringList& filters);
  // The editors, editor i under column i.
  const QVector<FilterLineEdit*>& editors() const { return m_editors; }

  QSize sizeHint() const override;

signals:
  void filterChanged(int column, QString value);

public slots:
  // Replaces the editors by `number` new ones.
  void generateFilters(int number);
  void adjustPositions();
  void inputChanged(int column, QString new_value);

protected:
  void updateGeometries() override;

private:
  QTableView* m_table;
  QVector<FilterLineEdit*> m_editors;
};
