#pragma once

#include <QKeySequence>
#include <QWidget>

class QKeySequenceEdit;
class QToolButton;

namespace settings {

// A key-sequence editor with a "✕" button beside it that clears the sequence; the button shows
// only while the sequence is not empty. GUI thread only.
class ClearableKeySequenceEdit : public QWidget
{
  Q_OBJECT

public:
  explicit ClearableKeySequenceEdit(QWidget* parent = nullptr);

  QKeySequenceEdit* editor() const { return m_edit; }
  QToolButton* clearButton() const { return m_clear; }

public slots:
  void updateClearButton(const QKeySequence& sequence);
  // Clears the editor (its listeners hear of the change) and hides the button.
  void clearSequence();

private:
  QKeySequenceEdit* m_edit;
  QToolButton* m_clear;
};

}  // namespace settings
