#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// A small X11 client of its own connection: finds another process's top-level window by its
// title, grabs its pixels and asks it to close the way a window manager does (WM_DELETE_WINDOW)
// for the end-to-end test; moves a window of the test's own the way a window manager or a user's
// tool does, for the window tests. Uses the display named by DISPLAY. Other test binaries share
// that display, so a window is looked for among those of one process only.
class X11Window
{
public:
  // Windows of process `pid` (by _NET_WM_PID); 0 takes any process's.
  explicit X11Window(long pid = 0);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  bool connected() const { return m_display != nullptr; }
  // Looks for a viewable top-level window whose title starts with `prefix`, in the frame a window
  // manager gave it or straight under the root; true when found.
  bool Find(const QString& prefix);
  // Takes a window known by its id instead (a window of this process: QWidget::winId).
  void Use(unsigned long window) { m_window = window; }
  QString title() const;
  // The window's pixels (RGB32); null when there is no window or the grab fails.
  QImage Grab() const;
  // Sends WM_DELETE_WINDOW to the window.
  bool RequestClose() const;
  // Asks the X server to give the window the place and size `rect` (root coordinates). Without a
  // window manager the server moves it at once and tells its owner as it would of a move by a
  // window manager; under one the request goes to the window manager, which moves its frame.
  bool MoveResize(const QRect& rect) const;
  // Where the window is now as the X server has it: its area in root coordinates, empty when
  // there is no window.
  QRect Geometry() const;

private:
  void* m_display = nullptr;
  unsigned long m_window = 0;
  long m_pid = 0;
};
