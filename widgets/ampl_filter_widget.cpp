/*
 * A combo box of dB levels holds the state: a user's choice and the steps of Action both change
 * its current index, and onCurrentIndexChanged then recolours the text, drops the focus and emits
 * the level with its linear amplitude.
 */
#include "widgets/ampl_filter_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

AmplFilterWidget::AmplFilterWidget(QWidget* parent) : QWidget(parent)
{
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  auto* caption = new QLabel(tr("Ampl") + QStringLiteral(": "), this);
  caption->setTextFormat(Qt::PlainText);
  layout->addWidget(caption);
  m_combo = new CB(this);
  layout->addWidget(m_combo);
  for (int db = 21; db >= -15; db -= 3)
    m_combo->addItem(QString::number(db) + QStringLiteral(" dB"), db);

  connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &AmplFilterWidget::onCurrentIndexChanged);
  // Choosing the entry already shown changes no index, so the focus is dropped here for that case.
  connect(m_combo, qOverload<int>(&QComboBox::activated), m_combo,
          [this] { m_combo->clearFocus(); });
  // Selects -15 dB, the last entry. The slot is already connected, so this also sets the text
  // colour.
  m_combo->setCurrentIndex(m_combo->count() - 1);
}

int AmplFilterWidget::linear_from_db(int level_db)
{
  if (level_db < -39)
    return 0;
  // Adding 0.5 before the cut rounds a positive value: 21 dB gives 11.22 * 22 = 246.8, so 247, and
  // -15 dB gives 3.9, so 4.
  return int(std::pow(10.0, level_db / 20.0) * 22.0 + 0.5);
}

void AmplFilterWidget::onCurrentIndexChanged(int index)
{
  if (index < 0)
    return;
  const int db = m_combo->itemData(index).toInt();
  QPalette palette = m_combo->palette();
  palette.setColor(QPalette::Text, db == 0 ? Qt::black : Qt::red);
  m_combo->setPalette(palette);
  m_combo->clearFocus();
  emit OnFilterChanged(linear_from_db(db), db);
}

void AmplFilterWidget::Action(EAction action)
{
  const int index = m_combo->currentIndex();
  switch (action) {
  case Prev:
    if (index > 0)
      m_combo->setCurrentIndex(index - 1);
    break;
  case Next:
    if (index < m_combo->count() - 1)
      m_combo->setCurrentIndex(index + 1);
    break;
  case Reset: {
    const int zero = m_combo->findData(0);
    if (zero >= 0)
      m_combo->setCurrentIndex(zero);
    break;
  }
  }
}

void AmplFilterWidget::Compact(bool compact)
{
  auto* layout = static_cast<QHBoxLayout*>(this->layout());
  // Item 0 is the caption, because the constructor adds it first.
  if (QWidget* label = layout->itemAt(0)->widget())
    label->setVisible(!compact);
  const int margin = compact ? 0 : 6;
  layout->setContentsMargins(margin, margin, margin, margin);
}
