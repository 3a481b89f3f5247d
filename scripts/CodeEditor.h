#pragma once

#include <QPlainTextEdit>
#include <QSize>
#include <QWidget>

class QPaintEvent;
class QResizeEvent;

namespace simple_code_editor {

// A plain-text editor with a line-number gutter and a highlighted current line. The gutter is
// as wide as four '9' digits plus 3 pixels, whatever the number of lines.
class CodeEditor : public QPlainTextEdit
{
  Q_OBJECT

public:
  // The gutter beside the text (object name "line_number_area"); paints through its editor.
  class LineNumberArea : public QWidget
  {
  public:
    explicit LineNumberArea(CodeEditor* editor);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CodeEditor* m_editor;
  };

  explicit CodeEditor(QWidget* parent = nullptr);

  int lineNumberAreaWidth() const;
  void lineNumberAreaPaintEvent(QPaintEvent* event);

protected:
  void resizeEvent(QResizeEvent* event) override;

private slots:
  void updateLineNumberAreaWidth(int newBlockCount);
  void highlightCurrentLine();
  void updateLineNumberArea(const QRect& rect, int dy);

private:
  LineNumberArea* m_line_number_area;
};

}  // namespace simple_code_editor
