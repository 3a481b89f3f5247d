/*
 * Maps six check boxes onto one integer mask: setValue spreads the mask over the boxes, value
 * gathers it back, and test passes an event and such a mask to the matcher in draw_widget.
 */
#include "widgets/mouse_kb_tune_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>

#include "draw_widget/gesture.h"
MouseKbTuneWidget::MouseKbTuneWidget(QWidget* parent) : QWidget(parent)
{
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto make = [this, layout](const QString& text, int flag) {
    auto* box = new CB(text, flag, this);
    layout->addWidget(box);
    connect(box, &QCheckBox::toggled, this, &MouseKbTuneWidget::valueChanged);
    return box;
  };
  // Qt puts keyboard modifiers in high bits (Shift is 0x02000000) and mouse buttons in low ones
  // (left is 1), so both kinds share one int without clashing.
  m_shift = make(tr("SHIFT"), Qt::ShiftModifier);
  m_alt = make(tr("ALT"), Qt::AltModifier);
  m_ctrl = make(tr("CTRL"), Qt::ControlModifier);
  layout->addWidget(new QLabel(QStringLiteral("|"), this));
  m_lmb = make(tr("LMB"), Qt::LeftButton);
  m_rmb = make(tr("RMB"), Qt::RightButton);
  m_mmb = make(tr("MMB"), Qt::MiddleButton);
  layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void MouseKbTuneWidget::setValue(int mask)
{
  // Bits that belong to no box are ignored, so value() can return less than was set.
  for (CB* box : {m_shift, m_alt, m_ctrl, m_lmb, m_rmb, m_mmb})
    box->setChecked((mask & box->flag) != 0);
}

int MouseKbTuneWidget::value() const
{
  int mask = 0;
  for (const CB* box : {m_shift, m_alt, m_ctrl, m_lmb, m_rmb, m_mmb})
    if (box->isChecked())
      mask |= box->flag;
  return mask;
}
bool MouseKbTuneWidget::test(QMouseEvent* event, int mask)
{
  return draw_widget::MatchesGesture(event, mask);
}
