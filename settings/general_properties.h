#pragma once

#include <QString>

// The general settings, group "common" of the user settings file. A plain value record.
//
// Gesture masks: mouse buttons in bits 0..2 (1 left, 2 right, 4 middle) and Shift, Control, Alt in
// bits 25..27 (0x02000000, 0x04000000, 0x08000000); a mask without a button bit is off. The data
// view matches its mouse events against them with draw_widget::MatchesGesture.
struct GeneralProperties
{
  // Smallest and largest scale of a view, millimetres across the primary screen.
  static constexpr int kMinScaleMm = 10;
  static constexpr int kMaxScaleMm = 1000000;

  // Host of the data server; empty lets the client take it from a network passport path or use
  // the local machine.
  QString proxyHost;
  int proxyPort = 50060;
  // Scale, in metres across the view, that a newly opened recording is shown at.
  int initial_scale = 15;
  int drag_modifiers = 0x00000001;
  int scale_modifiers = 0;
  int select_modifiers = 0x02000001;

  // initial_scale in millimetres, kept within kMinScaleMm..kMaxScaleMm, so that a hand-edited
  // value (negative, zero or too large for the multiplication) still gives a usable scale.
  int initial_scale_mm() const;
};
