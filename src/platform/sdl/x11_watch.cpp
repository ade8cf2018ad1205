#include "platform/sdl/x11_watch.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>

namespace platform {
namespace {

struct ErrorHandler {
  bool installed = false;                         // ours is Xlib's error handler
  XErrorHandler previous = nullptr;               // the handler before ours, for other errors
};
ErrorHandler s_handler;

struct X11Watch {
  bool started = false;                           // a host watches its windows
  std::array<unsigned long, 64> lost{};           // X ids of windows destroyed from outside
  std::size_t lost_count = 0;                     // entries of `lost` in use (the oldest are overwritten)
  Display* display = nullptr;                     // SDL's connection, once a window or event showed it
};
X11Watch s_watch;

void NoteLost(unsigned long id) {
  if (id == 0) return;
  const auto used = s_watch.lost.begin() + static_cast<std::ptrdiff_t>(std::min(s_watch.lost_count, s_watch.lost.size()));
  if (std::find(s_watch.lost.begin(), used, id) != used) return;
  s_watch.lost[s_watch.lost_count % s_watch.lost.size()] = id;
  ++s_watch.lost_count;
}

bool IsLost(unsigned long id) {
  const auto used = s_watch.lost.begin() + static_cast<std::ptrdiff_t>(std::min(s_watch.lost_count, s_watch.lost.size()));
  return id != 0 && std::find(s_watch.lost.begin(), used, id) != used;
}

// A request naming a window or drawable that is gone: the window was destroyed by someone
// else (our own windows are destroyed only by us, after which nothing names them). Xlib
// reports errors asynchronously, so this often comes before the DestroyNotify event.
int OnXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable || IsLost(error->resourceid)) {
    NoteLost(error->resourceid);
    return 0;
  }
  return s_handler.previous ? s_handler.previous(display, error) : 0;
}

// The X connection and window behind an SDL window; false when it is not an X11 window.
bool X11Of(SDL_Window* window, Display*& display, ::Window& xwindow) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  if (s_watch.started) s_watch.display = display;
  return true;
}

}  // namespace

void X11WatchStart() {
  // Installed before SDL's video starts, SDL takes ours as the handler it puts back when its
  // video ends, so errors that come back while SDL closes its connections (a request of its
  // second connection naming the lost window) reach it too. It stays for the process.
  if (!s_handler.installed) {
    s_handler.installed = true;
    s_handler.previous = XSetErrorHandler(OnXError);
  }
  s_watch = X11Watch{};
  s_watch.started = true;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11WatchConnection(SDL_Window* window) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  X11Of(window, display, xwindow);
}

void X11WatchStop() {
  if (!s_watch.started) return;
  // Errors of requests still queued (destroying a lost window) must reach our handler, not
  // the one SDL puts back when its video ends.
  if (s_watch.display) XSync(s_watch.display, False);
  // X ids are handed out again to the next connection.
  s_watch = X11Watch{};
}

void X11WatchEvent(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (s_watch.started) s_watch.display = x.xany.display;
  if (x.type == DestroyNotify) NoteLost(x.xdestroywindow.window);
}

bool X11WindowLost(SDL_Window* window) {
  if (s_watch.lost_count == 0) return false;
  Display* display = nullptr;
  ::Window xwindow = 0;
  return X11Of(window, display, xwindow) && IsLost(xwindow);
}

void DestroyWindow(SDL_Window* window) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (s_watch.lost_count != 0 && X11Of(window, display, xwindow) && IsLost(xwindow)) {
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = display;
    unmapped.xunmap.event = xwindow;
    unmapped.xunmap.window = xwindow;
    XPutBackEvent(display, &unmapped);
  }
  SDL_DestroyWindow(window);
}

bool X11CloseFromOutside(SDL_Window* window, bool destroy) {
  Display* ours = nullptr;
  ::Window xwindow = 0;
  if (!X11Of(window, ours, xwindow)) return false;
  Display* other = XOpenDisplay(nullptr);
  if (!other) return false;
  if (destroy) {
    XDestroyWindow(other, xwindow);
  } else {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xwindow;
    close.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(other, xwindow, False, NoEventMask, &close);
  }
  XSync(other, False);
  XCloseDisplay(other);
  return true;
}

}  // namespace platform
