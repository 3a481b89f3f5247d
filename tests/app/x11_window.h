#pragma once

#include <QImage>
#include <QString>

// A small X11 client for the end-to-end test: finds another process's top-level window by its
// title, grabs its pixels and asks it to close the way a window manager does
// (WM_DELETE_WINDOW). Uses the display named by DISPLAY. Other test binaries share that display,
// so a window is looked for among those of one process only.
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
  QString title() const;
  // The window's pixels (RGB32); null when there is no window or the grab fails.
  QImage Grab() const;
  // Sends WM_DELETE_WINDOW to the window.
  bool RequestClose() const;

private:
  void* m_display = nullptr;
  unsigned long m_window = 0;
  long m_pid = 0;
};
