/*
 * Draws line numbers in a strip left of a plain-text editor and highlights the line the cursor is
 * on. The strip is a child widget with no state but its editor pointer: it passes size and
 * painting back to the editor, which knows where the text blocks lie. Signals of the text edit
 * keep the two in step: a new block count resets the left margin, and an update request scrolls or
 * repaints the strip.
 */
#include "scripts/CodeEditor.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

namespace simple_code_editor {

CodeEditor::LineNumberArea::LineNumberArea(CodeEditor* editor) : QWidget(editor), m_editor(editor)
{
  setObjectName(QStringLiteral("line_number_area"));
}

QSize CodeEditor::LineNumberArea::sizeHint() const
{
  return QSize(m_editor->lineNumberAreaWidth(), 0);
}

void CodeEditor::LineNumberArea::paintEvent(QPaintEvent* event)
{
  m_editor->lineNumberAreaPaintEvent(event);
}

CodeEditor::CodeEditor(QWidget* parent)
    : QPlainTextEdit(parent), m_line_number_area(new LineNumberArea(this))
{
  connect(this, &CodeEditor::blockCountChanged, this, &CodeEditor::updateLineNumberAreaWidth);
  connect(this, &CodeEditor::updateRequest, this, &CodeEditor::updateLineNumberArea);
  connect(this, &CodeEditor::cursorPositionChanged, this, &CodeEditor::highlightCurrentLine);
  // No signal has arrived yet for the initial document, so margin and highlight are set by hand.
  updateLineNumberAreaWidth(0);
  highlightCurrentLine();
}

int CodeEditor::lineNumberAreaWidth() const
{
  return 4 * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 3;
}

void CodeEditor::updateLineNumberAreaWidth(int /*newBlockCount*/)
{
  setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void CodeEditor::updateLineNumberArea(const QRect& rect, int dy)
{
  // A non-zero dy means the text scrolled, so the strip's pixels move by the same amount;
  // otherwise only the rows of rect are repainted.
  if (dy)
    m_line_number_area->scroll(0, dy);
  else
    m_line_number_area->update(0, rect.y(), lineNumberAreaWidth(), rect.height());
  if (rect.contains(viewport()->rect()))
    updateLineNumberAreaWidth(0);
}

void CodeEditor::resizeEvent(QResizeEvent* event)
{
  QPlainTextEdit::resizeEvent(event);
  const QRect cr = contentsRect();
  // The viewport margin only frees the space; the strip has to be placed over it after each
  // resize.
  m_line_number_area->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

void CodeEditor::highlightCurrentLine()
{
  QList<QTextEdit::ExtraSelection> selections;
  if (!isReadOnly()) {
    QTextEdit::ExtraSelection selection;
    selection.format.setBackground(QColor(Qt::yellow).lighter(160));
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = textCursor();
    // Without this, a selection over several lines would have all its lines coloured.
    selection.cursor.clearSelection();
    selections.append(selection);
  }
  setExtraSelections(selections);
}

void CodeEditor::lineNumberAreaPaintEvent(QPaintEvent* event)
{
  QPainter painter(m_line_number_area);
  painter.fillRect(event->rect(), Qt::lightGray);

  QTextBlock block = firstVisibleBlock();
  int number = block.blockNumber();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  while (block.isValid() && top <= event->rect().bottom()) {
    // Hidden blocks are not drawn but still counted, so later numbers stay right.
    if (block.isVisible() && bottom >= event->rect().top()) {
      painter.setPen(Qt::black);
      painter.drawText(0, top, lineNumberAreaWidth(), fontMetrics().height(), Qt::AlignRight,
                       QString::number(number + 1));
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
    ++number;
  }
}

}  // namespace simple_code_editor
