#pragma once

class QWidget;

namespace utils {

// Whether a window was on the screen in this run, for the windows that are built hidden at start
// and store their geometry at shut-down: the geometry of one never shown is the unplaced
// rectangle at (0,0) that QWidget::saveGeometry reports, and stored it would bring the window
// back over the corner of the screen at the next start instead of centred on its parent. Such a
// window leaves its stored geometry as it was.
//
// From this call on, `window` is noted as shown at its first show (its QShowEvent, however it is
// shown: show(), a toggle, a modal run); a window already visible counts as shown. The watcher
// is a child of `window` and goes with it. A null window is ignored. GUI thread only.
void note_showing(QWidget* window);
// Whether `window` has been shown since note_showing was called on it; false for a window never
// handed to note_showing, and for null.
bool was_shown(const QWidget* window);

}  // namespace utils
