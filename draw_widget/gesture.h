#pragma once

#include <Qt>

class QMouseEvent;

namespace draw_widget {

// A mouse gesture of the data views as one int mask made of Qt's own flag values: buttons in bits
// 0..2 (1 left, 2 right, 4 middle) and keyboard modifiers in bits 25..27 (0x02000000 Shift,
// 0x04000000 Control, 0x08000000 Alt). Other bits are ignored. A mask without a button bit is no
// gesture. The settings store these masks and MouseKbTuneWidget edits them.
constexpr int kGestureButtonMask = 0x7;
constexpr int kGestureModifierMask = 0x0E000000;

// Whether `event` matches the gesture `mask`: the mask has a button bit, the buttons held in the
// event (not the one that caused it) equal the mask's buttons, and the keyboard modifiers held by
// the application at this moment (not those recorded in the event) equal the mask's modifiers.
// A null event never matches. GUI thread only.
bool MatchesGesture(const QMouseEvent* event, int mask);
// The same rule over explicit buttons and modifiers.
bool MatchesGesture(int mask, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

}  // namespace draw_widget
