// The X11 side of the desktop backend: surviving windows that another program destroys.
//
// Xlib's own error handler ends the process when a request names a window that no longer
// exists, which is what every drawing call does once a window was destroyed from outside
// (a window manager's "kill", `xdotool windowclose`). The handler installed here notes such
// windows as lost instead and lets the program stop in order; other errors are left to the
// handler that was there before. Without X11 (another video driver) nothing is ever lost.
#pragma once

#include <SDL.h>

namespace platform {

// Installs the error handler and asks SDL for the raw X events; call after SDL's event
// subsystem starts and before its video does.
void X11WatchStart();
// Notes the X connection behind `window`, for X11WatchStop.
void X11WatchConnection(SDL_Window* window);
// Sends what is queued and takes the errors that come back; call before SDL's video ends.
void X11WatchStop();
// Takes note of a raw X event (SDL_SYSWMEVENT): a destroyed window of ours is lost.
void X11WatchEvent(const SDL_Event& e);
// Whether the X window behind `window` was destroyed by someone else.
bool X11WindowLost(SDL_Window* window);
// SDL_DestroyWindow, also for a window whose X window is gone: SDL waits for the X server to
// confirm that the window was taken off the screen, which for a lost window never comes, so
// the confirmation is queued here first.
void DestroyWindow(SDL_Window* window);
// Tests: does to the window what another program would, from a connection of its own: the
// close request a window manager sends, or with `destroy` the window destroyed outright.
bool X11CloseFromOutside(SDL_Window* window, bool destroy);

}  // namespace platform
