#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

class QEvent;
class QPaintEvent;
class QResizeEvent;

// A notice of the status bar ("The server does not answer"): one line of plain text in red, hidden
// until shown. Where the bar leaves it less room than its text needs, it draws the text cut in
// the middle (the end, where a count stands, stays in sight) and the tool tip holds the whole
// text, before the notice's own `explanation` when it has one; `text()` is always the whole text.
// Its minimum width is that of the ellipsis, so that a narrow window cuts it rather than growing.
// GUI thread only.
class NoticeLabel : public QLabel
{
public:
  explicit NoticeLabel(QWidget* parent);

  // The notice's text, shown as plain text.
  void SetNotice(const QString& text);
  // A line of its own for the tool tip, after the whole text.
  void SetExplanation(const QString& explanation);
  // Whether the text is drawn cut at the present width.
  bool cut() const;

  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void update_tip();

  QString m_explanation;
};
