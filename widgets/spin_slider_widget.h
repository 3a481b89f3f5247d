#pragma once

#include <QWidget>

class QSlider;
class QSpinBox;

// A horizontal slider coupled with a spin box through a fourth-power law, so that the slider
// gives fine control near zero and still reaches large values. The value is the spin box's.
//
// Slider position s (0..100, or -100..100 when symmetric) and value v (spin box range) map as
//   v = sign(s) * round(M * (|s| / 100)^4),   s = sign(v) * round(100 * (|v| / M)^0.25)
// with M the spin box maximum and halves rounded away from zero; with M = 0 both give 0.
//
// Contract for the settings forms that bind it: setRange once, show a stored value with
// setValue(value, true), save value(); valueChanged marks the form as changed. User changes
// (slider or spin box) emit valueChanged with the spin box's value. GUI thread only.
class SpinSliderWidget : public QWidget
{
  Q_OBJECT

public:
  explicit SpinSliderWidget(QWidget* parent = nullptr);

  // symmetric: values -max..max and slider -100..100; otherwise 0..max and 0..100. The slider
  // position is not re-derived here. A negative max counts as 0.
  void setRange(bool symmetric, int max);
  int value() const;
  // Sets the spin box (clamped to its range) and the slider without their signals; emits
  // valueChanged with the value now held when notify is true.
  void setValue(int value, bool notify);

  // The two mappings for a spin box maximum `max` and a slider maximum `slider_max`.
  static int slider_to_value(int pos, int max, int slider_max);
  static int value_to_slider(int value, int max, int slider_max);

  QSlider* slider() const { return m_slider; }
  QSpinBox* spin_box() const { return m_spin; }

signals:
  void valueChanged(int value);

private slots:
  void slider_changed(int pos);
  void spin_changed(int value);

private:
  QSpinBox* m_spin;
  QSlider* m_slider;
};
