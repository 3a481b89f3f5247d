#pragma once

#include <QKeySequence>

namespace settings {

// One preset of the scale selector (known there as ScaleWidget::Scale).
struct ScalePreset
{
  // Millimetres of recording across the main view.
  int value = 0;
  // Shortcut of the preset; may be empty.
  QKeySequence key;

  bool operator==(const ScalePreset& other) const
  {
    return value == other.value && key == other.key;
  }
};

}  // namespace settings
