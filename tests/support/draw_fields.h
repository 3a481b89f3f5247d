#pragma once

#include <QColor>

#include "settings/draw_parameters.h"

// Values for tests that walk every field of DrawParameters (kDrawFields).
namespace test_support {

// A value unlike the given one that every control of the Preferences Drawing page holds as it is:
// an opaque colour with its low bits flipped, the next integer, the double plus one half.
inline QColor other_value(const QColor& colour)
{
  return QColor::fromRgb(colour.rgb() ^ 0x010203u);
}
inline int other_value(int value)
{
  return value + 1;
}
inline double other_value(double value)
{
  return value + 0.5;
}

// The record with one field changed to other_value.
template <class T>
DrawParameters with_other(DrawParameters params, T DrawParameters::*member)
{
  params.*member = other_value(params.*member);
  return params;
}

// The record with every field changed to other_value.
inline DrawParameters all_other(DrawParameters params)
{
  for_each_draw_field(
      [&](const char*, auto member) { params.*member = other_value(params.*member); });
  return params;
}

}  // namespace test_support
