/*
 * Puts a row of line edits under the column titles and reports what is typed in them. A text
 * change starts an editor's timer, whose tick emits delayedTextChanged; the header passes that on
 * as filterChanged and places the editors again. Space for them comes from sizeHint, which asks
 * for a taller header, and from updateGeometries, which keeps the viewport out of the lower band.
 */
#include "known_data/known_data_filter_header.h"

#include <algorithm>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

KnownDataFilterLineEdit::KnownDataFilterLineEdit(QWidget* parent, int column)
    : QLineEdit(parent), m_timer(new QTimer(this)), m_column(column)
{
  setPlaceholderText(tr("Filter"));
  setClearButtonEnabled(true);
  m_timer->setInterval(100);
  // Starting a running timer restarts it, so a burst of typing gives one report after the last
  // key.
  connect(this, &QLineEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
  connect(m_timer, &QTimer::timeout, this, &KnownDataFilterLineEdit::delayedSignalTimerTriggered);
  connect(this, &QLineEdit::editingFinished, this,
          &KnownDataFilterLineEdit::delayedSignalTimerTriggered);
}

void KnownDataFilterLineEdit::delayedSignalTimerTriggered()
{
  // The timer is not single-shot and would go on ticking every 100 ms. The stop also cancels a
  // pending tick when finishing the edit got here first.
  m_timer->stop();
  if (text() == m_last_reported)
    return;
  // The copy records what was really sent, even if a slot changes the text during the emit.
  const QString reported = text();
  emit delayedTextChanged(m_column, reported);
  m_last_reported = reported;
}

KnownDataFilterHeader::KnownDataFilterHeader(QTableView* table)
    : QHeaderView(Qt::Horizontal, table), m_table(table)
{
  setSectionsClickable(true);
  setSectionResizeMode(QHeaderView::Interactive);
  setHighlightSections(true);
  connect(this, &QHeaderView::sectionResized, this, &KnownDataFilterHeader::adjustPositions);
  connect(this, &QHeaderView::sectionClicked, this, &KnownDataFilterHeader::adjustPositions);
  connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          &KnownDataFilterHeader::adjustPositions);
  connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &KnownDataFilterHeader::adjustPositions);
}

QString KnownDataFilterHeader::filterValue(int column) const
{
  if (column < 0 || column >= m_editors.size())
    return {};
  return m_editors[column]->text();
}

void KnownDataFilterHeader::setFilters(const QStringList& filters)
{
  if (filters.size() != m_editors.size())
    return;
  for (int i = 0; i < filters.size(); ++i)
    m_editors[i]->setText(filters[i]);
  adjustPositions();
}

QSize KnownDataFilterHeader::sizeHint() const
{
  QSize size = QHeaderView::sizeHint();
  if (!m_editors.isEmpty())
    size.setHeight(size.height() + m_editors.front()->sizeHint().height() + 4);
  return size;
}

void KnownDataFilterHeader::generateFilters(int number)
{
  // The old editors and their texts are destroyed at once, so this must not be called from a
  // signal of one of them.
  qDeleteAll(m_editors);
  m_editors.clear();
  for (int i = 0; i < number; ++i) {
    auto* editor = new FilterLineEdit(this, i);
    connect(editor, &FilterLineEdit::delayedTextChanged, this,
            &KnownDataFilterHeader::inputChanged);
    // A child added to a parent that is already visible stays hidden until shown.
    editor->show();
    m_editors.append(editor);
  }
  updateGeometries();
}

void KnownDataFilterHeader::adjustPositions()
{
  // The band under the titles is read from the header as it stands, never from the base size
  // hint: that hint is 0 for a moment while the model resets, and the table sets the header's
  // height afterwards, which left the editors over the titles until the next move.
  const QRect titles = viewport()->geometry();
  // QRect::bottom() is the last row inside, hence the 1. With a header 50 high and a margin of 22,
  // the titles take rows 0 to 27, y is 28 and the band is 22.
  const int y = titles.bottom() + 1;
  const int band = std::max(0, height() - y);
  for (int i = 0; i < m_editors.size(); ++i) {
    FilterLineEdit* editor = m_editors[i];
    // Section positions ignore scrolling, so the offset is taken off: position 300 at offset 120
    // gives x = 180. Mirrored, with a width of 500 and a section of 80, x is 500 - (300 + 80 -
    // 120) = 240.
    int x = titles.left() + sectionPosition(i) - offset();
    if (QApplication::layoutDirection() == Qt::RightToLeft)
      x = titles.left() + titles.width() - (sectionPosition(i) + sectionSize(i) - offset());
    editor->setGeometry(x, y, sectionSize(i), band);
  }
}

void KnownDataFilterHeader::inputChanged(int column, QString new_value)
{
  emit filterChanged(column, new_value);
  adjustPositions();
}

void KnownDataFilterHeader::updateGeometries()
{
  const int h = m_editors.isEmpty() ? 0 : m_editors.front()->sizeHint().height();
  // The margin comes first, so that the base class and adjustPositions both work with the reduced
  // viewport.
  setViewportMargins(0, 0, 0, h);
  QHeaderView::updateGeometries();
  adjustPositions();
}
