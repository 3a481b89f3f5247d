#pragma once

#include <QLabel>
#include <QSize>
#include <QString>
#include <QStringList>

class QEvent;

// One read-out of the status bar: a single line of plain text that never narrows. `Show` sets a
// text and raises the minimum width to what that text needs; the text already shown changes
// nothing, so a read-out whose value stayed costs no layout and no repaint.
//
// The size hints are a QLabel's for the same font, alignment and text, measured once per text:
// a QLabel lays its text out three times for one pair of hints, and the cursor changes some
// read-outs on every move. Only for what the status bar makes of it: plain text on one line, no
// word wrap, margin, indent, frame, pixmap or buddy, and texts set through `Show` only (not
// QLabel::setText or clear). GUI thread only.
class ReadOutLabel : public QLabel
{
public:
  explicit ReadOutLabel(QWidget* parent);

  // Shows `text`; then the minimum width becomes the size hint's width when that is wider.
  void Show(const QString& text);
  // Raises the minimum width to what the widest of `texts` would need when shown, each digit
  // measured as the font's widest digit: a text stands for every text of its shape (the same
  // characters with other digits); an empty text stands for the label showing none. The text
  // shown stays.
  void Reserve(const QStringList& texts);
  // Shows no text and drops the minimum width to that of a label built without text.
  void Release();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void changeEvent(QEvent* event) override;

private:
  // The size QLabel's hints give `text` with this label's font and alignment, margins aside.
  QSize measure(const QString& text) const;

  // Whether `Show` ever changed the text: a QLabel that never had one measures no text.
  bool m_has_text = false;
  // The text's bounding size, kept for m_measured_text until the font, style or direction
  // changes.
  mutable QString m_measured_text;
  mutable QSize m_measured;
  mutable bool m_measured_valid = false;
};
