#pragma once

#include <QLabel>
#include <QSize>
#include <QString>
#include <QStringList>

class QEvent;
class QPaintEvent;
class QResizeEvent;

// A notice of the status bar ("The server does not answer"): plain text in red, hidden until
// shown. Where the bar leaves it less room than its text needs on one line, a notice of several
// sentences shows each on a line of its own (its height for a width says how many); a line still
// too long is drawn cut in the middle, its cuttable part alone where it has one (the folder of a
// path, so that the file's name and the words after it stay whole), else the whole line (the end,
// where a count stands, stays in sight). The tool tip then holds the whole text, before the
// notice's own `explanation` when it has one; `text()` is always the whole text, the sentences
// joined by a space. Its minimum width is that of the ellipsis, so that a narrow window cuts it
// rather than growing. The mouse moves it is given go on to the widget under it. GUI thread only.
class NoticeLabel : public QLabel
{
public:
  explicit NoticeLabel(QWidget* parent);

  // The notice's text, shown as plain text.
  void SetNotice(const QString& text);
  // The notice in sentences; `cuttable`, when not empty, is a part of them that is cut first.
  void SetNotice(const QStringList& sentences, const QString& cuttable);
  // A line of its own for the tool tip, after the whole text.
  void SetExplanation(const QString& explanation);
  // Whether the text is drawn cut at the present width.
  bool cut() const;
  // The lines drawn at the present width.
  QStringList shown_lines() const;

  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  struct Lines
  {
    QStringList lines;
    bool cut = false;
  };
  // The lines of the notice within `width` pixels of text.
  Lines lines_for(int width) const;
  void update_tip();
  void keep_height_for_width();

  QStringList m_sentences;
  QString m_cuttable;
  QString m_explanation;
};
