/*
 * A user's choice reaches modeChanged through onCurrentIndexChanged, while SetMode emits it
 * directly and then moves the combo box silently.
 */
#include "widgets/data_processing_mode_widget.h"

#include <QComboBox>
#include <QHBoxLayout>

DataProcessingModeWidget::DataProcessingModeWidget(QWidget* parent) : QWidget(parent)
{
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  m_combo = new QComboBox(this);
  layout->addWidget(m_combo);
  m_combo->addItem(tr("Raster"), 1);
  m_combo->addItem(tr("Front"), 2);
  m_combo->addItem(tr("Max"), 3);
  m_combo->addItem(tr("AbsMax"), 4);
  // Connected after the entries are added, because the first one added becomes current and would
  // emit modeChanged.
  connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DataProcessingModeWidget::onCurrentIndexChanged);
}

void DataProcessingModeWidget::onCurrentIndexChanged(int index)
{
  if (index >= 0)
    emit modeChanged(m_combo->itemData(index).toInt());
}

void DataProcessingModeWidget::SetMode(int mode)
{
  const int index = m_combo->findData(mode);
  if (index < 0) {
    // Without entries no mode can be found, and the call would repeat without end.
    if (m_combo->count() > 0)
      SetMode(m_combo->itemData(0).toInt());
    return;
  }
  emit modeChanged(mode);
  // Blocked so that the slot does not emit the mode a second time.
  const bool blocked = m_combo->blockSignals(true);
  m_combo->setCurrentIndex(index);
  m_combo->blockSignals(blocked);
}
