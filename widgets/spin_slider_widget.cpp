/*
 * Couples a slider and a spin box so that a change in one carries over to the other. A slider move
 * is converted and written into the spin box, whose own change signal then realigns the slider and
 * emits valueChanged.
 */
#include "widgets/spin_slider_widget.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace {

// Nearest integer of the magnitude (halves away from zero), then the sign.
int signed_round(double magnitude, bool negative)
{
  // Expects a magnitude of zero or more; taking the sign separately keeps both sides symmetric, so
  // 2.5 gives 3 or -3.
  const int n = static_cast<int>(std::floor(magnitude + 0.5));
  return negative ? -n : n;
}

}  // namespace

SpinSliderWidget::SpinSliderWidget(QWidget* parent) : QWidget(parent)
{
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setRange(0, 100);
  m_spin = new QSpinBox(this);
  m_spin->setMinimumWidth(70);
  layout->addWidget(m_slider);
  layout->addWidget(m_spin);
  connect(m_slider, &QSlider::valueChanged, this, &SpinSliderWidget::slider_changed);
  connect(m_spin, qOverload<int>(&QSpinBox::valueChanged), this, &SpinSliderWidget::spin_changed);
}

int SpinSliderWidget::slider_to_value(int pos, int max, int slider_max)
{
  if (max <= 0 || slider_max <= 0)
    return 0;
  // With max 1000 and slider_max 100, position 50 gives 0.5^4 * 1000 = 62.5, rounded to 63;
  // value_to_slider turns 63 back into 50.
  const double ratio = std::min(1.0, std::abs(static_cast<double>(pos)) / slider_max);
  return signed_round(max * std::pow(ratio, 4.0), pos < 0);
}

int SpinSliderWidget::value_to_slider(int value, int max, int slider_max)
{
  if (max <= 0 || slider_max <= 0)
    return 0;
  const double ratio = std::min(1.0, std::abs(static_cast<double>(value)) / max);
  return signed_round(slider_max * std::pow(ratio, 0.25), value < 0);
}

void SpinSliderWidget::setRange(bool symmetric, int max)
{
  max = std::max(0, max);
  // Narrowing a range can clamp the current value, which would otherwise be reported as a change.
  const QSignalBlocker spin_block(m_spin);
  const QSignalBlocker slider_block(m_slider);
  m_spin->setRange(symmetric ? -max : 0, max);
  m_slider->setMinimum(symmetric ? -m_slider->maximum() : 0);
}

int SpinSliderWidget::value() const
{
  return m_spin->value();
}

void SpinSliderWidget::setValue(int value, bool notify)
{
  {
    const QSignalBlocker block(m_spin);
    m_spin->setValue(value);
  }
  {
    const QSignalBlocker block(m_slider);
    // Reads the value back from the spin box so that the slider follows the clamped number, not
    // the argument.
    m_slider->setValue(value_to_slider(m_spin->value(), m_spin->maximum(), m_slider->maximum()));
  }
  if (notify)
    emit valueChanged(m_spin->value());
}

void SpinSliderWidget::slider_changed(int pos)
{
  // Several positions can share a value: with a maximum of 10, positions 0 to 47 all give 0, and
  // moving among them emits no valueChanged.
  m_spin->setValue(slider_to_value(pos, m_spin->maximum(), m_slider->maximum()));
}

void SpinSliderWidget::spin_changed(int value)
{
  {
    // Without the block a typed number would be overwritten: with a maximum of 1000, 500 puts the
    // slider at 84, which converts back to 498.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(value_to_slider(value, m_spin->maximum(), m_slider->maximum()));
  }
  emit valueChanged(value);
}
