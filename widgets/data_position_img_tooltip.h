#pragma once

#include <QFrame>

class QLabel;
class QSlider;
class QTimer;

namespace widgets {

// The preview window of the position slider (DataPositionWidget::ImgTooltip): a tool-tip window
// holding one picture, transparent for the mouse. A 100 ms timer, running for its whole life,
// hides it once the pointer is outside the slider. A child of the slider. GUI thread only.
class DataPositionImgTooltip : public QFrame
{
  Q_OBJECT

public:
  explicit DataPositionImgTooltip(QSlider* slider);
  QLabel* picture() const { return m_picture; }

public slots:
  // Hides the preview when it is visible and the pointer lies outside the slider.
  void checkHide();

private:
  QSlider* m_slider;
  QLabel* m_picture;
  QTimer* m_timer;
};

}  // namespace widgets
