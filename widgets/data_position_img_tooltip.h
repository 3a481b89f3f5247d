#pragma once

#include <QFrame>

class QHideEvent;
class QLabel;
class QShowEvent;
class QSlider;
class QTimer;

namespace widgets {

// The preview window of the position slider (DataPositionWidget::ImgTooltip): a tool-tip window
// holding one picture, transparent for the mouse. A 100 ms timer hides it once the pointer is
// outside the slider; the timer runs only while the preview shows, so that a window left alone
// is never woken by it. A child of the slider. GUI thread only.
class DataPositionImgTooltip : public QFrame
{
  Q_OBJECT

public:
  explicit DataPositionImgTooltip(QSlider* slider);
  QLabel* picture() const { return m_picture; }
  // The hide timer, running only while the preview shows.
  const QTimer* hide_timer() const { return m_timer; }

public slots:
  // Hides the preview when it is visible and the pointer lies outside the slider.
  void checkHide();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  QSlider* m_slider;
  QLabel* m_picture;
  QTimer* m_timer;
};

}  // namespace widgets
