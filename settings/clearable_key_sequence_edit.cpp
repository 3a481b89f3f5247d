/*
 * Puts a clear button beside a key-sequence editor and lets the editor's change signal drive the
 * button's visibility, whether the sequence was typed or set from code.
 */
#include "settings/clearable_key_sequence_edit.h"

#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QToolButton>

namespace settings {

ClearableKeySequenceEdit::ClearableKeySequenceEdit(QWidget* parent) : QWidget(parent)
{
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_edit = new QKeySequenceEdit(this);
  layout->addWidget(m_edit);
  m_clear = new QToolButton(this);
  m_clear->setText(QStringLiteral("\u2715"));
  m_clear->setCursor(Qt::PointingHandCursor);
  m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
  // The editor starts empty and has sent no signal yet, so the initial state is set by hand.
  m_clear->hide();
  layout->addWidget(m_clear);
  connect(m_clear, &QToolButton::clicked, this, &ClearableKeySequenceEdit::clearSequence);
  connect(m_edit, &QKeySequenceEdit::keySequenceChanged, this,
          &ClearableKeySequenceEdit::updateClearButton);
}

void ClearableKeySequenceEdit::updateClearButton(const QKeySequence& sequence)
{
  m_clear->setVisible(!sequence.isEmpty());
}

void ClearableKeySequenceEdit::clearSequence()
{
  // Clearing a non-empty editor already reaches updateClearButton through keySequenceChanged; an
  // editor that was empty sends no signal, and the explicit hide covers that case.
  m_edit->clear();
  m_clear->hide();
}

}  // namespace settings
