#pragma once

class QMargins;
class QPoint;
class QRect;
class QSize;
class QWidget;

namespace utils {

// Makes a window that is hidden and shown again come back where the user (or the window manager)
// moved it. QDialog centres a window on its parent at every show unless the program itself placed
// it (Qt::WA_Moved), and a move by the window manager does not count as such: without a stored
// place, a window the user had dragged elsewhere came back centred each time. From this call on,
// a move the window system reports while `window` is shown (a spontaneous QMoveEvent) marks it as
// placed. The watcher is a child of `window` and goes with it. A null window is ignored. GUI
// thread only.
//
// A window not placed (no stored geometry, not moved by the user) is centred at each show on its
// parent window's frame, title and menu bar included, and kept on the parent's screen. QDialog's
// own centring takes the parent's client area and, where the window system reports no frame (an
// X server without a window manager), guesses one: the lens came up over the main window's menu
// bar there.
//
// With `over`, the window is centred on the window of `over` instead of its parent's, while that
// one is shown (else on its parent's, as without it): a record editor, the child of a notebook
// window the user may never have shown, comes up over the window it was opened from.
void keep_user_place(QWidget* window, QWidget* over = nullptr);

// The top-left corner of the frame of a window of client `size` with frame `margins`, centred on
// the frame `over` and moved onto `screen` where it would stand out (onto its top-left where it
// is larger than the screen).
QPoint centred_frame_place(const QRect& over, const QSize& size, const QMargins& margins,
                           const QRect& screen);

}  // namespace utils
