#pragma once

class QWidget;

namespace utils {

// Makes a window that is hidden and shown again come back where the user (or the window manager)
// moved it. QDialog centres a window on its parent at every show unless the program itself placed
// it (Qt::WA_Moved), and a move by the window manager does not count as such: without a stored
// place, a window the user had dragged elsewhere came back centred each time. From this call on,
// a move the window system reports while `window` is shown (a spontaneous QMoveEvent) marks it as
// placed. The watcher is a child of `window` and goes with it. A null window is ignored. GUI
// thread only.
void keep_user_place(QWidget* window);

}  // namespace utils
