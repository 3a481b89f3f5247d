#include "app/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QSysInfo>

namespace {

Display* dpy(void* display)
{
  return static_cast<Display*>(display);
}

QString window_title(Display* display, Window window)
{
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  QString title;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
    XFree(data);
  }
  if (title.isEmpty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = QString::fromLocal8Bit(name);
      XFree(name);
    }
  }
  return title;
}

// The process id the window's owner announced in _NET_WM_PID; 0 when it gave none.
long window_pid(Display* display, Window window)
{
  Atom net_pid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, net_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (format == 32 && count == 1)
      pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

// How far below the root a top-level window may sit: a window manager puts each into a frame of
// its own, and some nest the frame once more.
constexpr int kFrameDepth = 3;

// The first viewable window among the children of `parent` and below them, down to `depth`
// levels, whose title starts with `prefix` and whose owner is `pid` (any owner when 0); 0 when
// there is none.
Window find_below(Display* display, Window parent, const QString& prefix, long pid, int depth)
{
  if (depth <= 0)
    return 0;
  Window root_ret = 0, parent_ret = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root_ret, &parent_ret, &children, &count))
    return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable)
      continue;
    if ((pid == 0 || window_pid(display, children[i]) == pid) &&
        window_title(display, children[i]).startsWith(prefix))
      found = children[i];
    else
      found = find_below(display, children[i], prefix, pid, depth - 1);
  }
  if (children)
    XFree(children);
  return found;
}

}  // namespace

X11Window::X11Window(long pid) : m_display(XOpenDisplay(nullptr)), m_pid(pid) {}

X11Window::~X11Window()
{
  if (m_display)
    XCloseDisplay(dpy(m_display));
}

bool X11Window::Find(const QString& prefix)
{
  m_window = m_display ? find_below(dpy(m_display), DefaultRootWindow(dpy(m_display)), prefix,
                                    m_pid, kFrameDepth)
                       : 0;
  return m_window != 0;
}

QString X11Window::title() const
{
  return m_window ? window_title(dpy(m_display), m_window) : QString();
}

QImage X11Window::Grab() const
{
  if (!m_window)
    return {};
  Display* display = dpy(m_display);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display, m_window, &attrs) || attrs.width <= 0 || attrs.height <= 0)
    return {};
  XImage* image = XGetImage(display, m_window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (!image)
    return {};
  QImage result(attrs.width, attrs.height, QImage::Format_RGB32);
  // The test polls with grabs while the program draws on the same cores: rows of 32-bit pixels
  // in the host's byte order are copied as they are, far cheaper than a call per pixel.
  const bool host_order =
      image->byte_order == (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst);
  if (image->bits_per_pixel == 32 && host_order && image->red_mask == 0xff0000u &&
      image->green_mask == 0xff00u && image->blue_mask == 0xffu) {
    for (int y = 0; y < attrs.height; ++y) {
      const auto* row = reinterpret_cast<const quint32*>(image->data + y * image->bytes_per_line);
      auto* out = reinterpret_cast<quint32*>(result.scanLine(y));
      for (int x = 0; x < attrs.width; ++x)
        out[x] = 0xff000000u | row[x];
    }
  } else {
    for (int y = 0; y < attrs.height; ++y)
      for (int x = 0; x < attrs.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        result.setPixel(x, y, 0xff000000u | static_cast<unsigned>(pixel & 0xffffffu));
      }
  }
  XDestroyImage(image);
  return result;
}

bool X11Window::RequestClose() const
{
  if (!m_window)
    return false;
  Display* display = dpy(m_display);
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = m_window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, m_window, False, NoEventMask, &event) != 0;
  XFlush(display);
  return sent;
}

bool X11Window::MoveResize(const QRect& rect) const
{
  if (!m_window || rect.isEmpty())
    return false;
  Display* display = dpy(m_display);
  XMoveResizeWindow(display, m_window, rect.x(), rect.y(), static_cast<unsigned>(rect.width()),
                    static_cast<unsigned>(rect.height()));
  XFlush(display);
  return true;
}

QRect X11Window::Geometry() const
{
  if (!m_window)
    return {};
  Display* display = dpy(m_display);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display, m_window, &attrs))
    return {};
  // Under a window manager the window sits in its frame: its own x and y are the frame's offsets.
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, m_window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
    return {};
  return QRect(x, y, attrs.width, attrs.height);
}
