/*
 * The show and hide events start and stop a polling timer, whose ticks call checkHide to compare
 * the pointer with the slider's rectangle. The picture is set from outside through picture().
 */
#include "widgets/data_position_img_tooltip.h"

#include <QCursor>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace widgets {

DataPositionImgTooltip::DataPositionImgTooltip(QSlider* slider)
    : QFrame(slider, Qt::ToolTip), m_slider(slider)
{
  setStyleSheet(QStringLiteral(
      "QFrame { background-color: #ffffdd; border: 1px solid gray; border-radius: 5px; }"));
  // Without this the preview could take mouse events meant for what lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_picture = new QLabel(this);
  m_picture->setTextFormat(Qt::PlainText);
  layout->addWidget(m_picture);
  m_timer = new QTimer(this);
  m_timer->setInterval(100);
  connect(m_timer, &QTimer::timeout, this, &DataPositionImgTooltip::checkHide);
}

void DataPositionImgTooltip::showEvent(QShowEvent* event)
{
  m_timer->start();
  QFrame::showEvent(event);
}

void DataPositionImgTooltip::hideEvent(QHideEvent* event)
{
  m_timer->stop();
  QFrame::hideEvent(event);
}

void DataPositionImgTooltip::checkHide()
{
  // QCursor::pos() is in screen coordinates, so it is mapped to the slider's own before the test.
  if (isVisible() && !m_slider->rect().contains(m_slider->mapFromGlobal(QCursor::pos())))
    hide();
}

}  // namespace widgets
