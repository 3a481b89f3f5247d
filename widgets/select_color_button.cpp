/*
 * Keeps a button's style in step with its colour: setColor and a new choice in the dialog both
 * store the colour, restyle the button and then emit colorChanged.
 */
#include "widgets/select_color_button.h"

SelectColorButton::SelectColorButton(QWidget* parent) : QPushButton(parent)
{
  connect(this, &QPushButton::clicked, this, &SelectColorButton::show_dlg);
  restyle();
}

void SelectColorButton::setColor(const QColor& color)
{
  m_color = color;
  restyle();
  emit colorChanged(m_color);
}

void SelectColorButton::show_dlg()
{
  const QColor chosen = m_dialogs.Color(m_color, parentWidget(), QString());
  if (!chosen.isValid() || chosen == m_color)
    return;
  m_color = chosen;
  restyle();
  emit colorChanged(m_color);
}

void SelectColorButton::restyle()
{
  // Lightness runs from 0 to 255, so grey 100 gets white text and grey 200 black.
  const QColor text = m_color.lightness() < 129 ? QColor(Qt::white) : QColor(Qt::black);
  setStyleSheet(QStringLiteral("QPushButton {background-color: %1; color: %2;}")
                    .arg(m_color.name(), text.name()));
}
